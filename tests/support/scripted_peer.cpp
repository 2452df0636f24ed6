/*
 * Plays a server for exactly one connection on a background thread. The constructor opens the
 * listening socket and learns its port before the thread starts, so a client may connect as soon
 * as it returns. run() reads one length-prefixed request without looking at its content, sends the
 * prepared answer and closes.
 */
#include "support/scripted_peer.h"

#include "platform/net/frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// recv may deliver fewer bytes than asked for, so it loops; false means that the connection ended
// or failed first.
bool readAll(int fd, char* p, qsizetype n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, size_t(n), 0);
        if (r <= 0) return false;
        p += r;
        n -= r;
    }
    return true;
}

}  // namespace

ScriptedPeer::ScriptedPeer(QByteArray answer, bool holdOpen) : answer_(std::move(answer)), holdOpen_(holdOpen)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    // The address left the port at 0, so the system chose one; it is read back here.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    // Waits for run() to end, so a client must have connected and, with holdOpen, closed its side
    // by then.
    thread_.join();
    ::close(listener_);
}

void ScriptedPeer::run()
{
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    char header[4];
    if (readAll(fd, header, 4)) {
        // The four header bytes give the body's length. A request cut short gets no answer.
        QByteArray body(net::decodeFrameLength(header), '\0');
        if (readAll(fd, body.data(), body.size()) && !answer_.isEmpty())
            [[maybe_unused]] auto n = ::send(fd, answer_.constData(), size_t(answer_.size()), MSG_NOSIGNAL);
    }
    if (holdOpen_) {
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {}
    }
    ::close(fd);
}
