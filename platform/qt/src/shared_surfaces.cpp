// SPDX-License-Identifier: MIT
#include "shared_surfaces.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vcl::qt {

// Where a surface goes: an X window and the place of the client area in it.
struct Place {
    std::uint32_t window;
    int x, y, width, height;
};

// The connection surfaces are shared over, and where they go; guarded by
// `lock`, as surfaces are made, freed and put on the board's thread too.
// Taken after a window's surface lock, never before it.
struct SharedSurfaces::Link {
    std::mutex lock;
    xcb_connection_t* connection = nullptr;  // null: nothing lent
    std::uint64_t opened = 0;                // which opening of the screen lent a surface
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    std::unordered_map<HWND, Place> aims;
    // The round trip sent after the last picture put: once its answer has
    // come, the server has read every picture put before it.
    std::optional<xcb_get_input_focus_cookie_t> reading;

    // Waits, if need be, until the server has read the pictures put, so that
    // their memory can be painted again. By the next frame the answer has
    // long come, so the painting thread seldom sleeps here.
    void AwaitReading() {
        if (reading && connection) std::free(xcb_get_input_focus_reply(connection, *reading, nullptr));
        reading.reset();
    }
    // A closing connection will not be asked for the answer.
    void DropReading() {
        if (reading && connection) xcb_discard_reply(connection, reading->sequence);
        reading.reset();
    }
};

namespace {

class SharedSurface final : public win::SurfaceMemory {
public:
    SharedSurface(std::shared_ptr<SharedSurfaces::Link> link, xcb_shm_seg_t segment, void* address)
        : link_(std::move(link)), opened_(link_->opened), segment_(segment), address_(address) {}
    ~SharedSurface() override {
        {
            std::lock_guard guard(link_->lock);
            // A connection closed since has let go of the segment itself.
            if (On(*link_)) xcb_shm_detach(link_->connection, segment_);
        }
        shmdt(address_);
    }
    // Reached under the window's surface lock before any paint into the
    // memory (and any read of it): the server must have read it first.
    std::uint32_t* Pixels() override {
        std::lock_guard guard(link_->lock);
        if (On(*link_)) link_->AwaitReading();
        return static_cast<std::uint32_t*>(address_);
    }

    // Whether the segment is attached on the link's connection as it is now.
    bool On(const SharedSurfaces::Link& link) const { return link.connection && link.opened == opened_; }
    xcb_shm_seg_t Segment() const { return segment_; }

private:
    std::shared_ptr<SharedSurfaces::Link> link_;
    std::uint64_t opened_;
    xcb_shm_seg_t segment_;
    void* address_;
};

// Whether the screen's pixels are what a surface holds: 32 bits of
// 0x..RRGGBB, least significant byte first, at the root window's depth.
bool TakesSurfacePixels(xcb_connection_t* connection, const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == screen.root_depth) thirtyTwoBits = formats.data->bits_per_pixel == 32;
    if (!thirtyTwoBits) return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen.root_visual)
                return visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00 &&
                       visuals.data->blue_mask == 0xFF;
    return false;
}

}  // namespace

SharedSurfaces::SharedSurfaces() : link_(std::make_shared<Link>()) {}

SharedSurfaces::~SharedSurfaces() = default;

void SharedSurfaces::Open() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    // A request of an extension the server lacks would end the connection.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present) return;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    if (!version) return;
    std::free(version);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen || !TakesSurfacePixels(connection, *screen)) return;
    std::lock_guard guard(link_->lock);
    link_->gc = xcb_generate_id(connection);
    xcb_create_gc(connection, link_->gc, screen->root, 0, nullptr);
    link_->depth = screen->root_depth;
    link_->connection = connection;
    ++link_->opened;
}

void SharedSurfaces::Close() {
    std::lock_guard guard(link_->lock);
    if (!link_->connection) return;
    link_->DropReading();
    xcb_free_gc(link_->connection, link_->gc);
    xcb_flush(link_->connection);
    link_->connection = nullptr;
    link_->aims.clear();
}

std::unique_ptr<win::SurfaceMemory> SharedSurfaces::New(std::size_t pixels) {
    std::lock_guard guard(link_->lock);
    xcb_connection_t* connection = link_->connection;
    if (!connection || pixels == 0) return nullptr;
    const int id = shmget(IPC_PRIVATE, pixels * 4, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 1));
    // Attached (or refused): the segment goes once both sides let it go.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        // A server that cannot reach our memory (another machine's) never
        // will: nothing more is lent.
        std::free(error);
        shmdt(address);
        link_->DropReading();
        xcb_free_gc(connection, link_->gc);
        link_->connection = nullptr;
        link_->aims.clear();
        return nullptr;
    }
    return std::make_unique<SharedSurface>(link_, segment, address);
}

void SharedSurfaces::Aim(HWND surface, std::uint32_t window, int x, int y, int width, int height) {
    std::lock_guard guard(link_->lock);
    xcb_connection_t* connection = link_->connection;
    if (!connection) return;
    // Only a window of the screen's own depth takes the surface's pixels.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const bool takes = geometry && geometry->depth == link_->depth;
    std::free(geometry);
    if (takes)
        link_->aims[surface] = {window, x, y, width, height};
    else
        link_->aims.erase(surface);
}

void SharedSurfaces::Forget(HWND surface) {
    std::lock_guard guard(link_->lock);
    link_->aims.erase(surface);
}

bool SharedSurfaces::Put(HWND surface) {
    bool put = false;
    win::ReadSurface(surface, [&](const win::SurfaceView& view) {
        auto* shared = dynamic_cast<SharedSurface*>(view.memory);
        std::lock_guard guard(link_->lock);
        xcb_connection_t* connection = link_->connection;
        auto aim = link_->aims.find(surface);
        if (!shared || !connection || !shared->On(*link_) || aim == link_->aims.end() ||
            view.width != aim->second.width || view.height != aim->second.height)
            return;
        const auto width = static_cast<std::uint16_t>(view.width), height = static_cast<std::uint16_t>(view.height);
        xcb_shm_put_image(connection, aim->second.window, link_->gc, width, height, 0, 0, width, height,
                          static_cast<std::int16_t>(aim->second.x), static_cast<std::int16_t>(aim->second.y),
                          link_->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared->Segment(), 0);
        // A round trip follows: the server has read the picture when its
        // answer comes, awaited before the memory is painted again rather
        // than here, so that this thread does not sleep on the server each
        // frame. The window goes only after Forget, so its end comes later
        // on this connection: it is still there when the server puts this.
        link_->AwaitReading();
        link_->reading = xcb_get_input_focus(connection);
        xcb_flush(connection);
        put = true;
    });
    return put;
}

}  // namespace vcl::qt
