// SPDX-License-Identifier: MIT
// The live window on a real X display: a picture painted from the board's
// thread goes to the server through shared memory, without the GUI thread,
// and what Qt shows of the window afterwards (an uncovered part, a new size)
// is that picture, never an older one; a server without shared memory gets
// the pictures through Qt. Run by x_display_test.sh on Xvfb.
#include "qt/screen.h"
#include "qt/shown_widgets.h"
#include "vcl/forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace vcl;

namespace {

class LiveForm : public TForm {
public:
    explicit LiveForm(TComponent* owner) : TForm(owner) {
        BorderStyle = bsNone;
        SetBounds(100, 80, 0, 0);
        SetClientWidth(320);
        SetClientHeight(240);
    }
};

// Paints the whole client area in one colour from a thread of its own, as
// the board's frame thread does.
void PaintFromBoardThread(HWND window, std::uint32_t colour, int width, int height) {
    std::thread board([&] {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = GetDC(window);
        StretchDIBits(dc, 0, 0, width, height, 0, 0, 1, 1, &colour, &info, DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(window, dc);
    });
    board.join();
}

// The colour the X server shows at a point of the client area.
QRgb OnScreen(QWidget* client, int x, int y) {
    const QPoint at = client->mapToGlobal(QPoint(x, y));
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0) & 0xFFFFFF;
}

bool ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Shown {
    std::unique_ptr<LiveForm> form{Create<LiveForm>(Application)};
    QWidget* client = nullptr;

    Shown() {
        form->Show();
        client = qt::ClientAreaWidget(*form);
    }
    // Shows a first picture the way any paint reaches the screen, through
    // the GUI thread, which also finds where later ones go.
    bool FirstPicture(std::uint32_t colour) {
        PaintFromBoardThread(form->Handle(), colour, 320, 240);
        return ProcessEventsUntil([&] { return OnScreen(client, 160, 120) == colour; });
    }
};

TEST(SharedMemoryPicture, ALaterPictureReachesTheScreenFromTheBoardsThreadAlone) {
    Shown shown;
    ASSERT_TRUE(shown.FirstPicture(0xFF0000));
    // The GUI thread handles no event from here on.
    PaintFromBoardThread(shown.form->Handle(), 0x00FF00, 320, 240);
    EXPECT_EQ(OnScreen(shown.client, 5, 5), 0x00FF00u);
    EXPECT_EQ(OnScreen(shown.client, 314, 234), 0x00FF00u);
}

// Another client holding the X server: no request of DUVEZ's is carried out
// until it lets go.
class ServerHeld {
public:
    ServerHeld() : connection_(xcb_connect(nullptr, nullptr)) {
        xcb_grab_server(connection_);
        RoundTrip();
    }
    ~ServerHeld() {
        LetGo();
        xcb_disconnect(connection_);
    }
    void LetGo() {
        xcb_ungrab_server(connection_);
        RoundTrip();
    }

private:
    void RoundTrip() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    xcb_connection_t* connection_;
};

TEST(SharedMemoryPicture, APictureIsNotPaintedOverBeforeTheServerHasReadIt) {
    Shown shown;
    ASSERT_TRUE(shown.FirstPicture(0xFF0000));
    ServerHeld held;
    std::atomic<bool> secondPainted = false;
    std::thread board([&] {
        PaintFromBoardThread(shown.form->Handle(), 0x00FF00, 320, 240);
        PaintFromBoardThread(shown.form->Handle(), 0x0000FF, 320, 240);
        secondPainted = true;
    });
    // The server cannot read the first picture yet, so the second waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(secondPainted);
    held.LetGo();
    board.join();
    EXPECT_EQ(OnScreen(shown.client, 160, 120), 0x0000FFu);
}

TEST(SharedMemoryPicture, AnUncoveredPartShowsTheNewestPicture) {
    Shown shown;
    ASSERT_TRUE(shown.FirstPicture(0xFF0000));
    PaintFromBoardThread(shown.form->Handle(), 0x0000FF, 320, 240);
    ASSERT_EQ(OnScreen(shown.client, 60, 60), 0x0000FFu);

    // A window over part of the picture, then gone: what it uncovers is
    // painted anew from the surface, not from Qt's copy of an older picture.
    QWidget cover;
    cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    cover.setStyleSheet("background: #ffff00");
    cover.setGeometry(QRect(shown.client->mapToGlobal(QPoint(40, 40)), QSize(100, 80)));
    cover.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return OnScreen(shown.client, 60, 60) == 0xFFFF00; }));
    cover.hide();
    EXPECT_TRUE(ProcessEventsUntil([&] { return OnScreen(shown.client, 60, 60) == 0x0000FF; }))
        << std::hex << OnScreen(shown.client, 60, 60);
}

TEST(SharedMemoryPicture, AResizedWindowTakesPicturesOfItsNewSize) {
    Shown shown;
    ASSERT_TRUE(shown.FirstPicture(0xFF0000));
    shown.form->SetClientWidth(200);
    shown.form->SetClientHeight(150);
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown.client->size() == QSize(200, 150); }));
    PaintFromBoardThread(shown.form->Handle(), 0x00FFFF, 200, 150);
    EXPECT_TRUE(ProcessEventsUntil([&] { return OnScreen(shown.client, 195, 145) == 0x00FFFF; }));
    // Later pictures again go straight there.
    PaintFromBoardThread(shown.form->Handle(), 0xFF00FF, 200, 150);
    EXPECT_EQ(OnScreen(shown.client, 195, 145), 0xFF00FFu);
}

TEST(WithoutSharedMemory, PicturesReachTheScreenThroughQt) {
    Shown shown;
    ASSERT_TRUE(shown.FirstPicture(0xFF0000)) << "the connection lives on and shows the picture";
    EXPECT_TRUE(shown.FirstPicture(0x00FF00)) << "and the next one";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!vcl::qt::OpenScreen(argc, argv)) return 1;
    int result = RUN_ALL_TESTS();
    vcl::qt::CloseScreen();
    return result;
}
