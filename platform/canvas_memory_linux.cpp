#include "platform/canvas_memory_linux.hpp"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include <sys/mman.h>

namespace mivo::platform {
namespace {

// Whether the system gives large pages to memory that asks for them: "always" or "madvise" is
// the mode chosen in the kernel's setting.
bool LargePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos ||
           modes.find("[madvise]") != std::string::npos;
}

// The canvas's pixels in memory of their own, in pages of 2 MiB where the system has them. A
// 3840 x 2160 canvas is 8100 small pages, and on virtual machines the first touch of each small
// page is slow: creating and whitening such a canvas took longer than decoding the background.
class CanvasMemory {
  public:
    static constexpr std::size_t kLargePage = 2 * 1024 * 1024;

    explicit CanvasMemory(std::size_t bytes) : size_(bytes + kLargePage) {
        void* mapping =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return;
        mapping_ = mapping;
        // Large pages need an aligned start: the mapping has a large page to spare for it.
        const auto start = reinterpret_cast<std::uintptr_t>(mapping);
        pixels_ = reinterpret_cast<unsigned char*>((start + kLargePage - 1) & ~(kLargePage - 1));
        // Advice only: without it (an older kernel, large pages off) the pixels are small pages
        // touched as they are painted.
        ::madvise(pixels_, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        // Small pages are made present at once. Large ones are few and come as they are painted:
        // making them present holds the process's memory map for as long as it takes to clear
        // them, and the font setup's thread, which maps files meanwhile, would wait for it.
        if (!LargePagesOnRequest()) ::madvise(pixels_, bytes, MADV_POPULATE_WRITE);
#endif
    }
    CanvasMemory(const CanvasMemory&) = delete;
    CanvasMemory& operator=(const CanvasMemory&) = delete;
    ~CanvasMemory() {
        if (mapping_) ::munmap(mapping_, size_);
    }

    unsigned char* Pixels() const { return pixels_; }

  private:
    std::size_t size_;
    void* mapping_ = nullptr;
    unsigned char* pixels_ = nullptr;
};

const cairo_user_data_key_t kCanvasMemoryKey{};

}  // namespace

// A surface over CanvasMemory, which it owns and frees with itself.
SurfacePtr CreateCanvasSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (width > 0 && height > 0 && stride > 0) {
        auto memory = std::make_unique<CanvasMemory>(static_cast<std::size_t>(stride) *
                                                     static_cast<std::size_t>(height));
        if (memory->Pixels()) {
            SurfacePtr surface(cairo_image_surface_create_for_data(
                memory->Pixels(), CAIRO_FORMAT_RGB24, width, height, stride));
            if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS &&
                cairo_surface_set_user_data(surface.get(), &kCanvasMemoryKey, memory.get(),
                                            [](void* owned) {
                                                delete static_cast<CanvasMemory*>(owned);
                                            }) == CAIRO_STATUS_SUCCESS) {
                memory.release();
                return surface;
            }
        }
    }
    return CreateSurface(CAIRO_FORMAT_RGB24, width, height);
}

}  // namespace mivo::platform
