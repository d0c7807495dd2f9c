// SPDX-License-Identifier: MIT
#include "lost_display.h"

#include "screen_backend.h"
#include "vcl/forms.h"

#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace vcl::qt {
namespace {

// Qt's X11 platform ends the process itself, with exit code 1, as soon as
// its loop finds the connection broken; the one thing it does first is
// report it through the message handler. So the handler is where the
// program ends its own way: it closes its main window as on any request to
// end (the settings written, the board released) and leaves with 0.
QtMessageHandler earlierHandler = nullptr;
std::atomic<bool> ending{false};

bool ConnectionBroken() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

void EndForLostDisplay() {
    ending = true;
    ScreenBackend::Instance().DisplayLost();
    win::RequestEnd();
    if (Application) Application->HandleEndRequest();
    // Where Qt would have called exit(1). What is left to end holds nothing
    // of the user's, and the windows' teardown would only talk to a server
    // that is gone: the process ends here.
    std::fflush(nullptr);
    _exit(0);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (earlierHandler)
        earlierHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    // Only the GUI thread runs the program's close; another thread's message
    // about the broken connection is followed by the GUI thread's own.
    if (ending || !qGuiApp || QThread::currentThread() != qGuiApp->thread() || !ConnectionBroken()) return;
    EndForLostDisplay();
}

}  // namespace

void WatchForLostDisplay() {
    ending = false;
    earlierHandler = qInstallMessageHandler(OnQtMessage);
}

void StopWatchingForLostDisplay() { qInstallMessageHandler(earlierHandler); }

}  // namespace vcl::qt
