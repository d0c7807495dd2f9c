// SPDX-License-Identifier: MIT
#include "qt/shown_widgets.h"

#include "form_peer.h"
#include "screen_backend.h"
#include "tray_area.h"

namespace vcl::qt {

// The Qt widget mirroring the control, found through the screen backend's peer; null when the
// backend holds no peer for it.
QWidget* PeerWidget(const TControl& control) {
    Peer* peer = ScreenBackend::Instance().PeerOf(control);
    return peer ? peer->Widget() : nullptr;
}

// The form peer's client-area widget rather than its outer widget; null when the form has no peer.
QWidget* ClientAreaWidget(const TForm& form) {
    FormPeer* peer = ScreenBackend::Instance().FormPeerOf(form);
    return peer ? peer->Client() : nullptr;
}

// Views stay owned by the tray area, and a pointer dies when Sync drops its entry; empty without a
// tray.
std::vector<QSystemTrayIcon*> NotificationIcons() {
    TrayArea* tray = ScreenBackend::Instance().Tray();
    return tray ? tray->Icons() : std::vector<QSystemTrayIcon*>{};
}

}  // namespace vcl::qt
