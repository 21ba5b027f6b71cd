// What both canvases do the same way, on top of their own pixels.

#include "platform/canvas.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "platform/canvas_picture_error.hpp"

namespace mivo::platform {

// Pixel reads go through the backend's Rows() and Stride(), while changed rows gather in changed_
// until TakeChangedRows hands them over.
void ThrowUnreadablePicture(std::string_view name, std::string_view reason) {
    throw PictureError("Cannot read the picture \"" + std::string(name) +
                       "\": " + std::string(reason));
}

Color Canvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        throw std::out_of_range("pixel outside the canvas");
    }
    // With a stride of 16, pixel (2, 1) starts at byte 16 + 8 = 24, its blue.
    const std::uint8_t* pixel = Rows() + static_cast<std::size_t>(y) * Stride() + 4 * x;
    return Color{pixel[2], pixel[1], pixel[0]};
}

void Canvas::NoteChangedRows(int top, int bottom) {
    // On 100 rows, 120 to 130 becomes 120 to 100, which AddRowSpan drops as empty.
    AddRowSpan(changed_, {std::max(top, 0), std::min(bottom, Height())});
}

// Leaves changed_ empty, so each span is handed out once.
std::vector<Canvas::RowSpan> Canvas::TakeChangedRows() { return std::exchange(changed_, {}); }

}  // namespace mivo::platform
