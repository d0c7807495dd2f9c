// SPDX-License-Identifier: MIT
#include "driver_fixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace kivo::test {

namespace fs = std::filesystem;

// A function-local static, built on first call. It holds the 19 exported names in a fixed order.
const std::vector<std::string>& EntryPointNames() {
    static const std::vector<std::string> names = {
        "QOR_Init_32",           "QOR_DeInit_32",          "QOR_SaveIniFile_32",        "QOR_GetIniFile_32",
        "QOR_SetActiveSource_32", "QOR_GetActiveSource_32", "QOR_SetSourceSystem_32",    "QOR_GetSourceSystem_32",
        "QOR_SetVideoColor_32",  "QOR_GetVideoColor_32",   "QOR_SetCurInputViewport_32", "QOR_GetCurInputViewport_32",
        "QOR_SetOutputWindow_32", "QOR_GetOutputWindow_32", "QOR_Freeze_32",             "QOR_UnFreeze_32",
        "QOR_FreezeAndGrabFrame_32", "QOR_GrabFrameToBuff_32", "QOR_GrabFrameToFile_32"};
    return names;
}

// Looks up every export even after one is missing, so each absent name gets its own failure.
// Returns true only if all were found.
bool Driver::Load(const std::string& name) {
    module = LoadLibraryA(name.c_str());
    if (!module) {
        ADD_FAILURE() << "LoadLibraryA(\"" << name << "\") failed; the library is built beside the tests in "
                      << win::ExecutablePath();
        return false;
    }
    bool all = true;
    auto get = [&](auto& pointer, const char* entry) {
        // The result is cast to the member's own pointer type, taken from decltype.
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(GetProcAddress(module, entry));
        if (!pointer) {
            ADD_FAILURE() << name << " does not export " << entry;
            all = false;
        }
    };
    get(Init, "QOR_Init_32");
    get(DeInit, "QOR_DeInit_32");
    get(SaveIniFile, "QOR_SaveIniFile_32");
    get(GetIniFile, "QOR_GetIniFile_32");
    get(SetActiveSource, "QOR_SetActiveSource_32");
    get(GetActiveSource, "QOR_GetActiveSource_32");
    get(SetSourceSystem, "QOR_SetSourceSystem_32");
    get(GetSourceSystem, "QOR_GetSourceSystem_32");
    get(SetVideoColor, "QOR_SetVideoColor_32");
    get(GetVideoColor, "QOR_GetVideoColor_32");
    get(SetCurInputViewport, "QOR_SetCurInputViewport_32");
    get(GetCurInputViewport, "QOR_GetCurInputViewport_32");
    get(SetOutputWindow, "QOR_SetOutputWindow_32");
    get(GetOutputWindow, "QOR_GetOutputWindow_32");
    get(Freeze, "QOR_Freeze_32");
    get(UnFreeze, "QOR_UnFreeze_32");
    get(FreezeAndGrabFrame, "QOR_FreezeAndGrabFrame_32");
    get(GrabFrameToBuff, "QOR_GrabFrameToBuff_32");
    get(GrabFrameToFile, "QOR_GrabFrameToFile_32");
    return all;
}

// Resetting to a default Driver nulls every pointer. Close therefore skips DeInit after an unload.
void Driver::Unload() {
    if (module) FreeLibrary(module);
    *this = Driver{};
}

// Pixels are packed as 0xRRGGBB. For example, 0x123456 gives red 0x12, green 0x34 and blue 0x56.
int Red(std::uint32_t p) { return static_cast<int>(p >> 16 & 255); }
int Green(std::uint32_t p) { return static_cast<int>(p >> 8 & 255); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 255); }
// Weighted sum of the three channels: white gives 0.299×255 + 0.587×255 + 0.114×255 = 255.
double Luma(std::uint32_t p) { return 0.299 * Red(p) + 0.587 * Green(p) + 0.114 * Blue(p); }

std::string Hex(std::uint32_t p) {
    char text[16];
    // The top byte is masked off, so 0xFF102030 prints as "#102030".
    std::snprintf(text, sizeof text, "#%06X", p & 0xFFFFFF);
    return text;
}

// ---- the fixture -------------------------------------------------------------

void BoardTest::SetUp() {
    // The process id plus a per-process counter keeps folders apart across concurrent runs and
    // repeated SetUps.
    static std::atomic<int> serial{0};
    folder_ = fs::temp_directory_path() /
              ("kivo-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)));
    // Clears any leftover folder with the same name.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Each variable is saved and then unset, so every test starts without them. TearDown restores
    // them.
    for (const char* name : {"KIVO_TRACE", "KIVO_INIT_RESULT", "KIVO_SETTINGS_READ", "KIVO_SETTINGS_FILE",
                             "KIVO_FIXED_FRAME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        savedEnv_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    ::setenv("KIVO_SETTINGS_FILE", Path("board.ini").c_str(), 1);
    // An ASSERT here ends SetUp, so a test never runs against a partly loaded library.
    ASSERT_TRUE(qor.Load());
}

void BoardTest::TearDown() {
    // Close must come before Unload, because it calls DeInit through the loaded pointer.
    Close();
    qor.Unload();
    for (HWND window : windows_) win::DestroyWindowHandle(window);
    windows_.clear();
    for (const auto& [name, value] : savedEnv_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::int32_t BoardTest::Open() {
    std::int32_t h = qor.Init();
    EXPECT_GE(h, 0) << "QOR_Init_32 failed";
    // Only a non-negative result is kept as the handle for Close.
    if (h >= 0) handle = h;
    return h;
}

std::int32_t BoardTest::OpenAndRead() {
    std::int32_t h = Open();
    char buffer[128] = {};
    // A zeroed 128-byte buffer is passed, and a settings read is expected to return 1.
    EXPECT_EQ(qor.GetIniFile(h, buffer), 1);
    return h;
}

void BoardTest::Close() {
    // Skipped when nothing is open or DeInit was never loaded. Resetting the handle to -1 makes a
    // second Close do nothing.
    if (handle >= 0 && qor.DeInit) {
        EXPECT_EQ(qor.DeInit(handle), 1);
    }
    handle = -1;
}

HWND BoardTest::MakeWindow(int width, int height) {
    HWND window = win::CreateWindowHandle([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    win::SetClientSize(window, width, height);
    // Every window made is destroyed in TearDown.
    windows_.push_back(window);
    return window;
}

Picture BoardTest::ReadWindow(HWND window, std::uint64_t* generation) {
    Picture picture;
    win::ReadSurface(window, [&](const win::SurfaceView& view) {
        if (generation) *generation = view.generation;
        // With no pixels, the picture stays empty but the generation is still reported.
        if (!view.pixels) return;
        picture.width = view.width;
        picture.height = view.height;
        picture.pixels.resize(static_cast<std::size_t>(view.width) * view.height);
        // The top byte is masked so comparisons see only 0xRRGGBB.
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = view.pixels[i] & 0xFFFFFF;
    });
    return picture;
}

std::uint64_t BoardTest::Generation(HWND window) {
    std::uint64_t generation = 0;
    win::ReadSurface(window, [&](const win::SurfaceView& view) { generation = view.generation; });
    return generation;
}

std::vector<std::uint8_t> BoardTest::GrabBytes(std::int32_t h, std::int32_t format) {
    EXPECT_EQ(qor.FreezeAndGrabFrame(h, format), 1);
    // Room for 1024 × 832 × 4 + 16 = 3,407,888 bytes. The vector shrinks to the returned size, or
    // to zero if the size is negative.
    std::vector<std::uint8_t> bytes(1024 * 832 * 4 + 16);
    std::int32_t size = qor.GrabFrameToBuff(h, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_GT(size, 0);
    bytes.resize(static_cast<std::size_t>(std::max(size, 0)));
    return bytes;
}

Picture BoardTest::Grab32(std::int32_t h) {
    // The buffer bytes carry no dimensions, so width and height come from the BMP header the file
    // grab writes.
    std::vector<std::uint8_t> bytes = GrabBytes(h, 3);
    // The size of the frame comes from the file the grab writes.
    fs::path file = Path("grab32.bmp");
    EXPECT_EQ(qor.GrabFrameToFile(h, file.c_str()), 1);
    std::vector<std::uint8_t> bmp = ReadBytes(file);
    fs::remove(file);
    Picture picture;
    // 54 bytes is the size of the BMP file header (14) plus the info header (40). Width and height
    // sit at offsets 18 and 22.
    if (bmp.size() < 54) {
        ADD_FAILURE() << "no 32-bit grab";
        return picture;
    }
    auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bmp[at + 3]) << 24);
    };
    picture.width = le32(18);
    picture.height = le32(22);
    std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
    // The buffer must hold exactly width × 4 × height bytes. For example, a 640x480 frame needs
    // 1,228,800.
    if (bytes.size() != stride * static_cast<std::size_t>(picture.height)) {
        ADD_FAILURE() << "the buffer holds " << bytes.size() << " bytes for " << picture.width << "x"
                      << picture.height;
        return Picture{};
    }
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        // Rows are stored bottom-up, so picture row y reads buffer row height-1-y.
        const std::uint8_t* row = bytes.data() + stride * static_cast<std::size_t>(picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = row + 4 * x;
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        }
    }
    return picture;
}

void BoardTest::SetEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void BoardTest::UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

// ---- files -------------------------------------------------------------------

std::string RunCommand(const std::string& command) {
    std::string out;
    // Error output is merged into the returned text. A non-zero exit adds a failure but the output
    // is still returned.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
    return out;
}

long Number(const std::string& text, const std::string& label) {
    std::smatch match;
    // The label is used as regex text as it stands, followed by an optional colon and a signed
    // integer. For example, "Width: 640" with label "Width" gives 640. No match yields -99999
    // after a failure.
    if (!std::regex_search(text, match, std::regex(label + R"(\s*:?\s*(-?\d+))"))) {
        ADD_FAILURE() << "no " << label << " in:\n" << text;
        return -99999;
    }
    return std::stol(match[1]);
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::string text = sim::ReadFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- ImageMagick ---------------------------------------------------------------

std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Falls back to a fixed folder list only when PATH is unset. Empty entries are skipped and the
    // first executable match wins. An empty result means not found.
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

namespace {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    // Each embedded quote becomes '\'' so the shell sees it literally. For example, it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Unlike RunCommand, this reports the exit status to the caller instead of failing. The status is
// -1 when the pipe cannot start.
std::string Run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    status = ::pclose(pipe);
    return output;
}

}  // namespace

Decoded DecodeWithImageMagick(const fs::path& file) {
    Decoded decoded;
    const std::string identify = FindTool("identify"), convert = FindTool("convert");
    if (identify.empty() || convert.empty()) {
        ADD_FAILURE() << "ImageMagick (identify and convert) is not on PATH; the BMP checks need it as the "
                         "independent reader: apt-get install -y imagemagick";
        return decoded;
    }
    int status = 0;
    // identify prints the format, width and height separated by spaces. These are read back as
    // three fields.
    std::string info = Run(Quote(identify) + " -format '%m %w %h\\n' " + Quote(file.string()) + " 2>&1", status);
    std::istringstream fields(info);
    if (status != 0 || !(fields >> decoded.format >> decoded.width >> decoded.height)) {
        ADD_FAILURE() << "identify cannot read " << file << ": " << info;
        return decoded;
    }
    fs::path raw = file;
    raw += ".rgb";
    // convert writes raw 8-bit RGB beside the file. The raw file is read and then removed.
    std::string error =
        Run(Quote(convert) + " " + Quote(file.string()) + " -depth 8 " + Quote("rgb:" + raw.string()) + " 2>&1",
            status);
    std::vector<std::uint8_t> rgb = ReadBytes(raw);
    fs::remove(raw);
    std::size_t count = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
    // The raw data must hold exactly 3 bytes per pixel: a 4x2 image needs 24.
    if (status != 0 || rgb.size() != count * 3) {
        ADD_FAILURE() << "convert cannot read " << file << " (" << rgb.size() << " bytes): " << error;
        return decoded;
    }
    decoded.picture.width = decoded.width;
    decoded.picture.height = decoded.height;
    decoded.picture.pixels.resize(count);
    // Packed into the same 0xRRGGBB layout that Red, Green and Blue read.
    for (std::size_t i = 0; i < count; ++i)
        decoded.picture.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                                    static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    // ok is set only after every step succeeded, so any earlier return leaves it false.
    decoded.ok = true;
    return decoded;
}

// ---- a file size limit -----------------------------------------------------------

}  // namespace kivo::test
