// SPDX-License-Identifier: MIT
// Frames of a natural picture for bench/frame_cost.sh: a window of the frame's
// size panned across a photograph, one step a frame, as a camera panning
// over a scene sends them; written as JPEG files (4:2:2, as webcams send
// motion JPEG) or as YUYV frames back to back.
//
//   pan_frames jpeg|yuyv WIDTH HEIGHT FRAMES QUALITY PHOTO.rgb PHOTO_WIDTH PHOTO_HEIGHT OUT
//
// PHOTO.rgb is the photograph as 8-bit RGB (ImageMagick's rgb:), at least
// the frame's size. OUT is a folder for 00000.jpg, 00001.jpg, ..., or the
// YUYV file.
#include <libyuv/convert_from_argb.h>

#include <cstdio>  // jpeglib.h uses FILE without including it
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Photo {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// Where the frame's corner is at frame `i` of `count`: across the photograph
// and down, then back, so that every frame differs from the one before.
void Corner(const Photo& photo, int width, int height, int i, int count, int& x, int& y) {
    const int half = count / 2 > 0 ? count / 2 : 1;
    const int step = i < half ? i : count - i;  // there and back
    x = (photo.width - width) * step / half;
    y = (photo.height - height) * step / half;
}

bool WriteJpeg(const Photo& photo, int left, int top, int width, int height, int quality, const std::string& path) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = 2;  // 4:2:2
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(photo.At(left, top + static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(size));
    std::free(buffer);
    return static_cast<bool>(out);
}

bool AppendYuyv(const Photo& photo, int left, int top, int width, int height, std::ofstream& out) {
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = photo.At(left + x, top + y);
            std::uint8_t* q = argb.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            q[0] = p[2];  // libyuv's ARGB is B, G, R, A in memory
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(width) * height * 2);
    libyuv::ARGBToYUY2(argb.data(), width * 4, yuyv.data(), width * 2, width, height);
    out.write(reinterpret_cast<const char*>(yuyv.data()), static_cast<std::streamsize>(yuyv.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: pan_frames jpeg|yuyv WIDTH HEIGHT FRAMES QUALITY PHOTO.rgb PHOTO_WIDTH PHOTO_HEIGHT OUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
    const int quality = std::atoi(argv[5]);
    Photo photo;
    photo.width = std::atoi(argv[7]);
    photo.height = std::atoi(argv[8]);
    std::ifstream in(argv[6], std::ios::binary);
    photo.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string out = argv[9];
    if ((kind != "jpeg" && kind != "yuyv") || width < 2 || height < 2 || frames < 1 || photo.width < width ||
        photo.height < height || photo.rgb.size() != static_cast<std::size_t>(photo.width) * photo.height * 3) {
        std::fprintf(stderr, "pan_frames: the photograph is smaller than the frame, or an argument is wrong\n");
        return 2;
    }
    std::ofstream yuyv;
    if (kind == "jpeg")
        std::filesystem::create_directories(out);
    else
        yuyv.open(out, std::ios::binary);
    for (int i = 0; i < frames; ++i) {
        int x = 0, y = 0;
        Corner(photo, width, height, i, frames, x, y);
        char name[16];
        std::snprintf(name, sizeof name, "%05d.jpg", i);
        const bool written = kind == "jpeg" ? WriteJpeg(photo, x, y, width, height, quality,
                                                        (std::filesystem::path(out) / name).string())
                                            : AppendYuyv(photo, x, y, width, height, yuyv);
        if (!written) {
            std::fprintf(stderr, "pan_frames: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}
