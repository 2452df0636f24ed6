#pragma once
// The one way a screen talks to the user modally: messages and questions, the pick
// list, the directory dialog and the listing window. The application uses Qt's dialogs;
// tests install ScriptedDialogs and answer by script, so nothing blocks on a window.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
};
using TMsgDlgButtons = int;  // an or-ed set of TMsgDlgBtn
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

enum TModalResult { mrNone = 0, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrAll };

struct PickColumn {
    QString title;
    int width = 0;  // characters; 0 = as wide as the title and the texts need
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A pick list ready to show: texts already formatted, one row per record.
struct PickRequest {
    QString title;
    QList<PickColumn> columns;
    QList<QStringList> rows;
    int current = 0;  // row selected when the list opens
};

class Dialogs {
public:
    virtual ~Dialogs();

    // A modal message with the given buttons; returns the TModalResult of the button
    // pressed (closing the window counts as Cancel, or No when there is no Cancel).
    virtual int message(TMsgDlgType type, const QString& text, TMsgDlgButtons buttons) = 0;
    // The pick list; returns the index of the picked row or -1 when the user gave up.
    virtual int pick(const PickRequest& request) = 0;
    // A directory chooser that starts at a directory and lets the user name a directory
    // that does not exist yet (nothing is created). Empty when the user cancelled.
    virtual std::optional<QString> selectDirectory(const QString& start, const QString& caption) = 0;
    // A read-only window showing a listing (plain text, fixed-width font).
    virtual void showText(const QString& title, const QString& text) = 0;

    // The installed service (Qt's dialogs unless another was installed).
    static Dialogs& instance();
    static void install(Dialogs* dialogs);  // nullptr goes back to Qt's dialogs
};

// Qt's dialogs (QMessageBox, the pick-list dialog, QFileDialog, a text window).
class QtDialogs : public Dialogs {
public:
    int message(TMsgDlgType type, const QString& text, TMsgDlgButtons buttons) override;
    int pick(const PickRequest& request) override;
    std::optional<QString> selectDirectory(const QString& start, const QString& caption) override;
    void showText(const QString& title, const QString& text) override;
};

// The result a dialog gives when it is closed without pressing a button.
int escapeResult(TMsgDlgButtons buttons);
