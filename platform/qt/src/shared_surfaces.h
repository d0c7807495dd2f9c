// SPDX-License-Identifier: MIT
// Window surfaces in memory shared with the X server (MIT-SHM): the server
// reads a new picture straight from the surface it was painted in, with one
// request and no copy by the program, as video players show their frames,
// and the painting thread puts it there itself, without waking the GUI
// thread. Where the display offers no shared memory (another platform, a
// remote display), nothing is lent and the screen paints surfaces as widgets.
#pragma once

#include "win/win.h"

#include <cstdint>
#include <memory>

namespace vcl::qt {

class SharedSurfaces {
public:
    SharedSurfaces();
    ~SharedSurfaces();
    SharedSurfaces(const SharedSurfaces&) = delete;
    SharedSurfaces& operator=(const SharedSurfaces&) = delete;

    // On the GUI thread, with the application there: starts lending when the
    // display is an X server with shared memory of the usual 32-bit pixels;
    // Close ends it before the connection goes (lent memory stays usable).
    void Open();
    void Close();

    // From any thread: zeroed shared memory for `pixels` pixels; null when
    // none is offered (then the heap's serves).
    std::unique_ptr<win::SurfaceMemory> New(std::size_t pixels);

    // On the GUI thread: the surface of `surface` goes whole to (x, y) of the
    // X window, which shows nothing of Qt's over width x height there; until
    // Forget, which comes before anything changes that. A window of another
    // depth than the screen's is not aimed at.
    void Aim(HWND surface, std::uint32_t window, int x, int y, int width, int height);
    void Forget(HWND surface);

    // From any thread, not under the surface's lock (this takes it): shows
    // the surface where it is aimed. The next paint into shared memory waits
    // until the server has read it, so that it cannot tear it. False when it
    // is not aimed, not of the aimed size, or not in shared memory of this
    // connection.
    bool Put(HWND surface);

    // The connection, shared with the memory lent, which may outlive this.
    struct Link;

private:
    std::shared_ptr<Link> link_;
};

}  // namespace vcl::qt
