// SPDX-License-Identifier: MIT
#include "form_peer.h"

#include "screen_backend.h"
#include "shared_surfaces.h"
#include "vcl/input.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <qdrawutil.h>

namespace vcl::qt {

namespace {

// A window is never shown larger than the whole desktop: a bigger one would
// show nothing more and cost a backing store of its full size.
QSize Shown(QSize size) {
    QSize desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualSize() : size;
    return size.boundedTo(desktop.expandedTo(QSize(1, 1))).expandedTo(QSize(1, 1));
}

// The desktop's colour, shown where nothing was painted on a form of that colour.
const QColor kDesktopColour(0x3A, 0x6E, 0xA5);

bool ButtonOf(Qt::MouseButton qtButton, TMouseButton& button) {
    switch (qtButton) {
        case Qt::LeftButton:
            button = mbLeft;
            return true;
        case Qt::RightButton:
            button = mbRight;
            return true;
        case Qt::MiddleButton:
            button = mbMiddle;
            return true;
        default:
            return false;
    }
}

}  // namespace

FormWindow::FormWindow(FormPeer& owner) : owner_(owner) {}

void FormWindow::paintEvent(QPaintEvent*) {
    if (frame <= 0) return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The model decides: the main form ends the program, another one hides.
    event->ignore();
    owner_.CloseBox();
}

ClientArea::ClientArea(FormPeer& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    // Every pixel is painted here, from the surface or in the form's colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The form hears the mouse move also while no button is down.
    setMouseTracking(true);
}

void ClientArea::paintEvent(QPaintEvent*) {
    if (!owner_.Control()) return;
    QPainter painter(this);
    QRect painted;
    // The picture is drawn straight from the surface, under its lock.
    win::ReadSurface(owner_.Handle(), [&](const win::SurfaceView& view) {
        if (!view.pixels) return;
        QImage picture(reinterpret_cast<const uchar*>(view.pixels), view.width, view.height,
                       static_cast<qsizetype>(view.width) * 4, QImage::Format_RGB32);
        painter.drawImage(0, 0, picture);
        painted = QRect(0, 0, view.width, view.height);
    });
    QColor background = owner_.Background();
    for (const QRect& rest : QRegion(rect()).subtracted(painted)) painter.fillRect(rest, background);
}

void ClientArea::mousePressEvent(QMouseEvent* event) { owner_.Press(*event); }

void ClientArea::mouseDoubleClickEvent(QMouseEvent* event) { owner_.DoublePress(*event); }

void ClientArea::mouseMoveEvent(QMouseEvent* event) { owner_.Move(*event); }

void ClientArea::mouseReleaseEvent(QMouseEvent* event) { owner_.Release(*event); }

FormPeer::FormPeer(ScreenBackend& screen, TForm& form)
    : Peer(screen, form, new FormWindow(*this)),
      window_(static_cast<FormWindow*>(Widget())),
      client_(new ClientArea(*this, window_)),
      handle_(form.Handle()) {
    window_->installEventFilter(this);
    client_->installEventFilter(this);
}

FormPeer::~FormPeer() { Screen().Shared().Forget(handle_); }

QColor FormPeer::Background() const {
    if (Control() && Form().Color == clBackground) return kDesktopColour;
    return client_->palette().color(QPalette::Window);
}

void FormPeer::Show() {
    ApplyWindowFlags();
    MirrorAll();
    window_->setWindowModality(Form().Modal() ? Qt::ApplicationModal : Qt::NonModal);
    window_->show();
    if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
    window_->raise();
    window_->activateWindow();
    Screen().ApplyFocus(Form());
}

bool FormPeer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Expose:
            // Pictures put straight on the screen leave Qt's own copy of the
            // window behind: an exposed part is painted anew, not shown from it.
            client_->update();
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                Screen().Shared().Forget(handle_);
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::ChildAdded:
            // The client area's place in its window (where the window
            // itself stands does not matter), or something over it.
            if (watched == client_) Screen().Shared().Forget(handle_);
            break;
        case QEvent::Hide:
        case QEvent::ScreenChangeInternal:
            // The picture no longer goes where it was aimed; the next one
            // finds its place again on the GUI thread.
            Screen().Shared().Forget(handle_);
            break;
        default:
            break;
    }
    return Peer::eventFilter(watched, event);
}

bool FormPeer::PutSurface() {
    SharedSurfaces& shared = Screen().Shared();
    bool clear = client_->isVisible() && window_->devicePixelRatioF() == 1.0;
    for (const QObject* child : client_->children())
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && !widget->isWindow()) clear = false;
    if (!clear) {
        shared.Forget(handle_);
        return false;
    }
    const QPoint at = client_->mapTo(window_, QPoint(0, 0));
    shared.Aim(handle_, static_cast<std::uint32_t>(window_->winId()), at.x(), at.y(), client_->width(),
               client_->height());
    return shared.Put(handle_);
}

void FormPeer::Hide() {
    window_->hide();
    window_->setWindowModality(Qt::NonModal);
}

void FormPeer::CloseBox() {
    Act([this] { input::CloseBox(Form()); });
}

// No form gets a taskbar button: each is a tool window. A borderless form
// draws its own frame; the others get the window manager's title bar and
// close box, at a fixed size.
void FormPeer::ApplyWindowFlags() {
    Qt::WindowFlags flags = Qt::Tool;
    if (Decorated())
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    else
        flags |= Qt::FramelessWindowHint;
    if (Form().FormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (window_->windowFlags() != flags) window_->setWindowFlags(flags);
}

void FormPeer::MirrorGeometry() {
    const TForm& form = Form();
    QSize client(form.ClientWidth(), form.ClientHeight());
    if (Decorated()) {
        window_->frame = 0;
        clientOrigin_ = QPoint(0, 0);
        window_->setFixedSize(Shown(client));
    } else {
        window_->frame = form.FrameSize();
        clientOrigin_ = QPoint(form.FrameSize(), form.FrameSize() + form.CaptionHeight());
        window_->setFixedSize(Shown(QSize(form.Width(), form.Height())));
    }
    client_->setGeometry(QRect(clientOrigin_, client));
    // The outer top-left, frame included, stands at Left, Top.
    window_->move(form.Left(), form.Top());
}

void FormPeer::MirrorContent() {
    window_->setWindowTitle(ToQString(Form().Caption()));
    window_->setCursor(Form().Cursor == crCross ? Qt::CrossCursor : Qt::ArrowCursor);
}

// A borderless window is where the form says it is: measuring from there
// keeps a dragged window's point under the cursor while the window manager
// has not moved it yet.
QPoint FormPeer::ClientPoint(const QMouseEvent& event) const {
    if (Decorated()) return event.position().toPoint();
    return ClientPointAt(event.globalPosition().toPoint());
}

QPoint FormPeer::ClientPointAt(QPoint global) const {
    if (Decorated()) return client_->mapFromGlobal(global);
    return global - QPoint(Form().Left(), Form().Top()) - clientOrigin_;
}

void FormPeer::Press(const QMouseEvent& event) {
    TMouseButton button;
    doublePressed_ = false;
    if (!Control() || !ButtonOf(event.button(), button)) return;
    if (button == mbLeft) leftHeld_ = true;
    QPoint at = ClientPoint(event);
    Act([this, button, at] { input::MouseDown(Form(), button, at.x(), at.y()); });
}

void FormPeer::DoublePress(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) {
        Press(event);
        return;
    }
    if (!Control()) return;
    leftHeld_ = true;
    QPoint at = ClientPoint(event);
    Act([this, at] { input::DoublePress(Form(), at.x(), at.y()); });
    doublePressed_ = true;
}

void FormPeer::Move(const QMouseEvent& event) {
    if (!Control()) return;
    QPoint at = ClientPoint(event);
    Act([this, at] { input::MouseMove(Form(), at.x(), at.y()); });
}

void FormPeer::Release(const QMouseEvent& event) {
    TMouseButton button;
    if (event.button() == Qt::LeftButton) EndHeldLeft();
    if (!Control() || !ButtonOf(event.button(), button)) return;
    QPoint at = ClientPoint(event);
    Act([this, button, at] { input::MouseUp(Form(), button, at.x(), at.y()); });
    // The release of a double click's second press clicks nothing more.
    bool second = button == mbLeft && doublePressed_;
    if (button == mbLeft) doublePressed_ = false;
    if (button == mbLeft && !second && client_->rect().contains(event.position().toPoint()))
        Act([this] { input::Click(Form()); });
}

// A pop-up menu takes the mouse from the window under it. While the left
// button stays held, this form takes the mouse back, so the moves and the
// release of that press still reach it; a release the menu took is delivered
// once the action that opened the menu is over.
void FormPeer::PopupClosed() {
    if (!leftHeld_ || !Control()) return;
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        if (client_->isVisible()) client_->grabMouse();
        return;
    }
    EndHeldLeft();
    QPointer<ClientArea> client(client_);
    QMetaObject::invokeMethod(
        client_,
        [this, client] {
            if (!client || !Control()) return;
            QPoint at = ClientPointAt(QCursor::pos());
            Act([this, at] { input::MouseUp(Form(), mbLeft, at.x(), at.y()); });
        },
        Qt::QueuedConnection);
}

void FormPeer::EndHeldLeft() {
    leftHeld_ = false;
    if (QWidget::mouseGrabber() == client_) client_->releaseMouse();
}

}  // namespace vcl::qt
