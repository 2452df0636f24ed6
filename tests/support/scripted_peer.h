#pragma once
// A peer on a loopback socket that answers the first request of the one connection it takes
// with fixed bytes: for replies the real server never sends (wrong ids, cut or garbled replies,
// silence, packets in other forms than its writer's).
#include <QByteArray>
#include <thread>

class ScriptedPeer {
public:
    // answer: bytes sent after the first request arrived; then the peer closes (or, with
    // holdOpen, waits until the client goes away).
    ScriptedPeer(QByteArray answer, bool holdOpen);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    int port() const { return port_; }

private:
    void run();

    QByteArray answer_;
    bool holdOpen_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};
