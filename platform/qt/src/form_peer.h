// SPDX-License-Identifier: MIT
// A form on the screen: a top-level window whose client area holds the
// form's controls and shows what was painted into the form's surface.
#pragma once

#include "peer.h"
#include "vcl/forms.h"

class QMouseEvent;

namespace vcl::qt {

class FormPeer;

class FormWindow : public QWidget {
public:
    explicit FormWindow(FormPeer& owner);
    // The dialog frame a borderless form draws around its client area.
    int frame = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FormPeer& owner_;
};

class ClientArea : public QWidget {
public:
    ClientArea(FormPeer& owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FormPeer& owner_;
};

class FormPeer : public Peer {
public:
    FormPeer(ScreenBackend& screen, TForm& form);
    ~FormPeer() override;

    // Only while the form is there.
    TForm& Form() const { return static_cast<TForm&>(*Control()); }
    // The form's window handle, also once the form is gone.
    HWND Handle() const { return handle_; }
    QWidget* Container() const override { return client_; }
    QWidget* FocusTarget() const override { return client_; }
    ClientArea* Client() const { return client_; }
    QColor Background() const;

    void Show();
    void Hide();
    void CloseBox();

    // The mouse on the client area, as the form's mouse events.
    void Press(const QMouseEvent& event);
    void DoublePress(const QMouseEvent& event);
    void Move(const QMouseEvent& event);
    void Release(const QMouseEvent& event);
    // A pop-up menu closed; a left press on this form may still be held.
    void PopupClosed();
    // Puts the client surface's new picture straight on the screen through
    // the server's shared memory, where nothing of Qt's lies over it, and
    // aims the later ones there; false when it must be painted as a widget.
    bool PutSurface();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void MirrorGeometry() override;
    // The system's ShowWindow shows and hides a form.
    void MirrorVisibility() override {}
    void MirrorContent() override;

private:
    bool Decorated() const { return Form().BorderStyle != bsNone; }
    void ApplyWindowFlags();
    QPoint ClientPoint(const QMouseEvent& event) const;
    QPoint ClientPointAt(QPoint global) const;
    void EndHeldLeft();

    FormWindow* window_;
    ClientArea* client_;
    HWND handle_;
    // Client coordinates start here inside the window.
    QPoint clientOrigin_;
    bool doublePressed_ = false;  // the left button went down for a double click
    bool leftHeld_ = false;       // a left press on the client area awaits its release
};

}  // namespace vcl::qt
