// SPDX-License-Identifier: MIT
#include "screen_backend.h"

#include "control_peers.h"
#include "form_peer.h"
#include "tray_area.h"
#include "vcl/input.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSocketNotifier>

#include <cstdio>

namespace vcl::qt {

namespace {

// Sees the input of the whole application before the widgets do.
class InputFilter : public QObject {
public:
    explicit InputFilter(ScreenBackend& screen) : screen_(screen) {}

    // Returning true swallows the event, so the widget never sees it; only key presses and left
    // presses can be swallowed, while releases always go on to the widget, so that Qt's own click
    // signals still fire.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                return screen_.KeyPressed(receiver, static_cast<const QKeyEvent&>(*event));
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // A double click counts as one more press on the same control.
                return screen_.ControlPressed(receiver, static_cast<const QMouseEvent&>(*event));
            case QEvent::MouseButtonRelease:
                screen_.ControlReleased(receiver, static_cast<const QMouseEvent&>(*event));
                return false;
            default:
                return false;
        }
    }

private:
    ScreenBackend& screen_;
};

// Only Enter, Escape, Tab and Shift+Tab become form keys, and only with no Control, Alt or Meta
// held, so Ctrl+Tab, for example, stays with the widget; Shift+Tab may arrive as Key_Backtab or as
// Key_Tab with Shift, and both give ShiftTab.
bool KeyOf(const QKeyEvent& event, TKey& key) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = TKey::Enter;
            return true;
        case Qt::Key_Escape:
            key = TKey::Escape;
            return true;
        case Qt::Key_Tab:
            key = event.modifiers() & Qt::ShiftModifier ? TKey::ShiftTab : TKey::Tab;
            return true;
        case Qt::Key_Backtab:
            key = TKey::ShiftTab;
            return true;
        default:
            return false;
    }
}

// No child widget takes the focus or moves it on its own: the model's focus
// is the only one, and the widgets follow it.
void PrepareChildWidget(QWidget& widget, const TControl& control) {
    widget.setFocusPolicy(Qt::NoFocus);
    // Inner parts too, such as the editor inside a compound widget, or a click could give them
    // Qt's focus behind the model's back.
    for (QWidget* part : widget.findChildren<QWidget*>()) part->setFocusPolicy(Qt::NoFocus);
    // The mouse on a control is the control's, never its form's.
    widget.setAttribute(Qt::WA_NoMousePropagation);
    // Only the cross cursor is carried over; any other leaves the widget's own.
    if (control.Cursor == crCross) widget.setCursor(Qt::CrossCursor);
}

}  // namespace

ScreenBackend& ScreenBackend::Instance() {
    // Built on first call and kept until the process ends, past Close.
    static ScreenBackend screen;
    return screen;
}

void ScreenBackend::Open() {
    inputFilter_ = std::make_unique<InputFilter>(*this);
    // Installed on the application, so the events of every object pass this filter first.
    QCoreApplication::instance()->installEventFilter(inputFilter_.get());
    tray_ = std::make_unique<TrayArea>();
    endRequests_ = std::make_unique<QSocketNotifier>(win::EndRequestDescriptor(), QSocketNotifier::Read);
    // The descriptor becomes readable when an end is requested; the notifier runs EndScreenLoops
    // from Qt's loop, nested modal loops included.
    QObject::connect(endRequests_.get(), &QSocketNotifier::activated, [this] { EndScreenLoops(); });
    // These fields are read by other threads in MessagePosted and SurfacePainted, so they are
    // reset under the lock.
    std::lock_guard lock(wakeLock_);
    receiver_ = inputFilter_.get();
    pendingRepaints_.clear();
    wakePending_ = false;
    shared_.Open();
}

void ScreenBackend::Close() {
    {
        std::lock_guard lock(wakeLock_);
        // Cleared first, so no thread queues a call on the filter that is about to be deleted.
        receiver_ = nullptr;
    }
    shared_.Close();
    endRequests_.reset();
    tray_.reset();
    QuietScope quiet(*this);
    // The windows are gathered before any is deleted, so peers_ is not walked while widgets go;
    // only form windows are deleted, as child widgets go with them.
    std::vector<QWidget*> windows;
    for (const auto& [control, peer] : peers_)
        if (dynamic_cast<FormPeer*>(peer)) windows.push_back(peer->Widget());
    for (QWidget* window : windows) delete window;
    DeleteBuried();
    // Runs pending deleteLater requests while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    forms_.clear();
    inputFilter_.reset();
}

Peer* ScreenBackend::PeerOf(const TControl& control) const {
    auto found = peers_.find(&control);
    return found == peers_.end() ? nullptr : found->second;
}

FormPeer* ScreenBackend::FormPeerOf(const TForm& form) const { return dynamic_cast<FormPeer*>(PeerOf(form)); }

void ScreenBackend::Register(Peer& peer) {
    // A later peer for the same control or widget replaces the earlier entry.
    peers_[peer.Control()] = &peer;
    peersByWidget_[peer.Widget()] = &peer;
}

void ScreenBackend::Unregister(Peer& peer) {
    peersByWidget_.erase(peer.Widget());
    // A detached peer has no control entry left to remove; an entry is dropped only while it still
    // points at this peer, so a newer peer for the same control stays.
    if (!peer.Control()) return;
    auto found = peers_.find(peer.Control());
    if (found != peers_.end() && found->second == &peer) peers_.erase(found);
}

Peer* ScreenBackend::EnsurePeer(TControl& control) {
    if (Peer* peer = PeerOf(control)) return peer;
    // A form comes on the screen when it is shown.
    if (dynamic_cast<TForm*>(&control)) return nullptr;
    // A peer is made only under a parent's peer; when that parent's peer is made later, its loop
    // over Controls creates this one.
    TWinControl* parent = control.Parent();
    Peer* parentPeer = parent ? PeerOf(*parent) : nullptr;
    if (!parentPeer) return nullptr;
    // Mirroring sets widget values that emit signals, which must not be taken as user input.
    QuietScope quiet(*this);
    Peer* peer = MakeControlPeer(*this, control, parentPeer->Container());
    PrepareChildWidget(*peer->Widget(), control);
    Register(*peer);
    parentPeer->AddChild(*peer);
    peer->MirrorAll();
    if (auto* container = dynamic_cast<TWinControl*>(&control))
        for (TControl* child : container->Controls()) EnsurePeer(*child);
    return peer;
}

FormPeer& ScreenBackend::EnsureFormPeer(TForm& form) {
    if (FormPeer* peer = FormPeerOf(form)) return *peer;
    QuietScope quiet(*this);
    auto* peer = new FormPeer(*this, form);
    Register(*peer);
    peer->MirrorAll();
    for (TControl* child : form.Controls()) EnsurePeer(*child);
    return *peer;
}

void ScreenBackend::ControlChanged(TControl& control, TChange what) {
    auto* form = dynamic_cast<TForm*>(&control);
    // Every change of a form records it by handle, so WindowShown can find it later.
    if (form) forms_[form->Handle()] = form;
    Peer* peer = PeerOf(control);
    if (!peer) {
        // Created now, it shows the control as it is.
        EnsurePeer(control);
        return;
    }
    if (what == TChange::Focus && form)
        ApplyFocus(*form);
    else
        peer->Mirror(what);
}

void ScreenBackend::ControlDestroyed(TControl& control) {
    // The control is partly destroyed already: its address is only a key.
    std::erase_if(forms_, [&](const auto& entry) { return entry.second == &control; });
    Peer* peer = PeerOf(control);
    if (!peer) return;
    // Erased before Detach, because after Detach Unregister skips peers_.
    peers_.erase(&control);
    peer->Detach();
    Bury(*peer);
}

void ScreenBackend::Bury(Peer& peer) {
    QuietScope quiet(*this);
    // Hidden at once, so it vanishes even when deletion must wait.
    peer.Widget()->hide();
    // QPointer turns null if the widget goes first with its parent, and deleting null does
    // nothing.
    buried_.emplace_back(peer.Widget());
    // A user action may be running inside the widget's own event handler.
    if (actions_ == 0) DeleteBuried();
}

void ScreenBackend::DeleteBuried() {
    QuietScope quiet(*this);
    std::vector<QPointer<QWidget>> buried;
    // Swapping empties buried_ before any delete, so a burial during deletion lands in the fresh
    // list, not the one being walked.
    buried.swap(buried_);
    for (const QPointer<QWidget>& widget : buried) delete widget.data();
}

void ScreenBackend::WindowShown(HWND window, bool shown) {
    auto found = forms_.find(window);
    if (found == forms_.end()) return;
    TForm& form = *found->second;
    // Showing creates the peer on demand; hiding a form that never got a peer does nothing.
    if (shown)
        EnsureFormPeer(form).Show();
    else if (FormPeer* peer = FormPeerOf(form))
        peer->Hide();
}

void ScreenBackend::ApplyFocus(TForm& form) {
    FormPeer* formPeer = FormPeerOf(form);
    if (!formPeer) return;
    QWidget* target = formPeer->FocusTarget();
    if (TWinControl* active = form.ActiveControl())
        if (Peer* peer = PeerOf(*active)) target = peer->FocusTarget();
    // setFocus only when the focus differs, so no needless focus events fire.
    if (target->window()->focusWidget() != target) target->setFocus(Qt::OtherFocusReason);
}

bool ScreenBackend::WaitForInput() {
    // With no application, the caller is told not to wait.
    if (!QCoreApplication::instance()) return false;
    // Outside every user action no widget's handler is running, so what
    // waits to be deleted can go.
    if (actions_ == 0) {
        DeleteBuried();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Blocks until some event comes; MessagePosted queues one to wake it.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

void ScreenBackend::EndScreenLoops() {
    // Reading the request keeps the notifier from firing again for the same one.
    win::ReadEndRequestDescriptor();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) box->done(QMessageBox::Cancel);
}

namespace {

// Fills `menu` with `items`, their submenus within; `choices` gets each item
// that can be clicked, by its action.
void AddMenuItems(QMenu& menu, const std::vector<TMenuItem*>& items,
                  std::vector<std::pair<QAction*, TMenuItem*>>& choices) {
    for (TMenuItem* item : items) {
        // A hidden item is skipped along with all its subitems.
        if (!item->Visible) continue;
        if (item->IsSeparator()) {
            menu.addSeparator();
        } else if (!item->Items.empty()) {
            QMenu* submenu = menu.addMenu(ToQString(item->Caption));
            submenu->setEnabled(item->Enabled);
            AddMenuItems(*submenu, item->Items, choices);
        } else {
            QAction* action = menu.addAction(ToQString(item->Caption));
            // Checkable only while checked, so unchecked items show no check box.
            action->setCheckable(item->Checked);
            action->setChecked(item->Checked);
            action->setEnabled(item->Enabled);
            choices.emplace_back(action, item);
        }
    }
}

}  // namespace

TMenuItem* ScreenBackend::TrackPopup(TPopupMenu& menu, int x, int y) {
    if (displayLost_) return nullptr;
    QMenu popup;
    std::vector<std::pair<QAction*, TMenuItem*>> choices;
    AddMenuItems(popup, menu.Items, choices);
    // exec runs its own loop until a choice or dismissal; dismissal gives null.
    QAction* chosen = popup.exec(QPoint(x, y));
    // Every form peer is told, whatever the outcome.
    for (const auto& [control, peer] : peers_)
        if (auto* form = dynamic_cast<FormPeer*>(peer)) form->PopupClosed();
    // Separators and submenus were never collected, so they never match.
    for (const auto& [action, item] : choices)
        if (action == chosen) return item;
    return nullptr;
}

int ScreenBackend::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (displayLost_) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
    QWidget* parent = nullptr;
    if (auto found = forms_.find(owner); found != forms_.end())
        if (FormPeer* peer = FormPeerOf(*found->second); peer && peer->Widget()->isVisible()) parent = peer->Widget();
    // The low four bits of type choose the buttons: MB_OKCANCEL gives Ok and Cancel, anything else
    // gives Ok alone.
    QMessageBox box(type & MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(caption),
                    ToQString(text), (type & 0xF) == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    parent);
    // A tool window, as the forms are: no taskbar button.
    box.setWindowFlags((box.windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    // Any end but Cancel counts as IDOK.
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

void ScreenBackend::TrayIconsChanged() {
    if (tray_) tray_->Sync();
}

void ScreenBackend::MessagePosted() {
    std::lock_guard lock(wakeLock_);
    // wakePending_ folds many posts into one queued call; for example, three posts before the loop
    // runs queue only the first.
    if (!receiver_ || wakePending_) return;
    wakePending_ = true;
    // Any event wakes the waiting loop, which then delivers the messages.
    QMetaObject::invokeMethod(
        receiver_,
        [this] {
            // Runs on the receiver's thread; clearing the flag there lets the next post queue
            // again.
            std::lock_guard lock(wakeLock_);
            wakePending_ = false;
        },
        Qt::QueuedConnection);
}

void ScreenBackend::SurfacePainted(HWND window) {
    // Straight to the screen from the painting thread, where it is aimed.
    if (shared_.Put(window)) return;
    std::lock_guard lock(wakeLock_);
    // One repaint waits per window, however fast the board paints.
    if (!receiver_ || !pendingRepaints_.insert(window).second) return;
    QMetaObject::invokeMethod(receiver_, [this, window] { Repaint(window); }, Qt::QueuedConnection);
}

void ScreenBackend::Repaint(HWND window) {
    {
        std::lock_guard lock(wakeLock_);
        // Erased before painting, so a frame painted meanwhile queues another repaint.
        pendingRepaints_.erase(window);
    }
    auto found = forms_.find(window);
    if (found == forms_.end()) return;
    // The shared memory is tried first; if that fails, update schedules an ordinary paint of the
    // client area.
    if (FormPeer* peer = FormPeerOf(*found->second); peer && !peer->PutSurface()) peer->Client()->update();
}

// Null when sharing is not open, when pixels is 0 or when lending fails.
std::unique_ptr<win::SurfaceMemory> ScreenBackend::NewSurfaceMemory(std::size_t pixels) { return shared_.New(pixels); }

bool ScreenBackend::CursorPosition(POINT& point) {
    // Global screen coordinates; this always succeeds.
    QPoint at = QCursor::pos();
    point = {at.x(), at.y()};
    return true;
}

Peer* ScreenBackend::PeerContaining(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    // Walks up the parents to the nearest widget that has a peer.
    for (; widget; widget = widget->parentWidget()) {
        auto found = peersByWidget_.find(widget);
        if (found != peersByWidget_.end()) return found->second;
        // A pop-up, such as a combo box's list, is no part of the control.
        if (widget->isWindow()) break;
    }
    return nullptr;
}

bool ScreenBackend::KeyPressed(QObject* receiver, const QKeyEvent& event) {
    TKey key;
    // While a pop-up is open, keys are the pop-up's; unmapped keys go on to the widgets.
    if (QApplication::activePopupWidget() || !KeyOf(event, key)) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    auto* formPeer = widget ? dynamic_cast<FormPeer*>(PeerContaining(widget->window())) : nullptr;
    // A form whose control is gone takes no keys.
    if (!formPeer || !formPeer->Control()) return false;
    formPeer->Act([formPeer, key] { input::Key(formPeer->Form(), key); });
    // Consumed, so the widget does not also act on the key.
    return true;
}

// A press on a control moves the focus there first; when the focus cannot
// move (the old control's exit failed), the press does nothing more.
bool ScreenBackend::ControlPressed(QObject* receiver, const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    Peer* peer = PeerContaining(receiver);
    // A press on the form's own area is not a control press.
    if (!peer || dynamic_cast<FormPeer*>(peer)) return false;
    // A detached peer swallows the press, so its dying widget does nothing.
    if (!peer->Control()) return true;
    // Remembered for the release; QPointer turns null if the peer is deleted.
    pressed_ = peer;
    auto* control = dynamic_cast<TWinControl*>(peer->Control());
    // Controls that are not TWinControl, cannot focus or have the focus already let the press
    // through unchanged.
    if (!control || !control->CanFocus() || control->Focused()) return false;
    peer->Act([control] { input::Focus(*control); });
    // Control() is checked first, since Focus may have destroyed the control; otherwise the focus
    // was refused and the release must not click.
    if (peer->Control() && control->Focused()) return false;
    pressed_ = nullptr;
    return true;
}

// The release reaches the window first, then the widget under the press:
// only the widget's own release clicks it.
void ScreenBackend::ControlReleased(QObject* receiver, const QMouseEvent& event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (event.button() != Qt::LeftButton || !widget) return;
    Peer* pressed = pressed_;
    // Cleared on every left release, so each click needs its own press.
    pressed_ = nullptr;
    if (!pressed || PeerContaining(widget) != pressed) return;
    if (!pressed->ClicksOnRelease() || !pressed->Control()) return;
    QPoint at = widget->mapTo(pressed->Widget(), event.position().toPoint());
    // A release dragged off the widget gives no click; for example, with an 80 by 24 widget, a
    // release mapped to (90, 10) falls outside.
    if (!pressed->Widget()->rect().contains(at)) return;
    pressed->Act([pressed] { input::Click(*pressed->Control()); });
}

}  // namespace vcl::qt
