// Message boxes of the system: the Windows type flags and answers, shown as a Qt box on the UI thread.
#pragma once
#include <QString>
#include <functional>

class QWidget;

// Type flags (buttons | icon | default button) and answers, with their Windows values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace kp::win {

enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// One box as asked for.
struct MessageBoxRequest {
    QString text;
    QString caption;
    unsigned type = MB_OK;

    MsgIcon icon() const;
    MsgButtons buttons() const;
    // The answers the buttons give, in their order.
    QList<int> answers() const;
    // The answer of the default button (the first one unless MB_DEFBUTTON2/3 names another).
    int defaultAnswer() const;
};

class MessageBoxService {
public:
    // Shows the box and returns the answer (IDOK, IDCANCEL, IDYES, IDNO, ...). Callable from any thread:
    // a worker waits while the UI thread shows the box (so the UI thread must not be waiting on that worker).
    static int show(const QString &text, const QString &caption, unsigned type = MB_OK, QWidget *parent = nullptr);
    static int show(const MessageBoxRequest &request, QWidget *parent = nullptr);

    // A responder answers in place of the real box (tests). It runs on the UI thread. Empty: the real box.
    using Responder = std::function<int(const MessageBoxRequest &)>;
    static void setResponder(Responder responder);
    static Responder responder();

    // The caption of a box asked for without one: the program's title.
    static void setDefaultCaption(const QString &caption);

    // The real box, on the calling (UI) thread.
    static int execBox(const MessageBoxRequest &request, QWidget *parent);
};

} // namespace kp::win
