#pragma once
// Pictures and the canvas the composer paints on.
// Windows: a 32-bit DIB section, WIC decoders and its PNG encoder, GDI drawing (AlphaBlend),
// DrawTextExW. Linux: a cairo image surface and its PNG writer, gdk-pixbuf (libjpeg-turbo, libpng)
// decoders, Pango text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

// The error of a picture file that cannot be drawn: missing, damaged, of another format than its
// name says, or too large. A layer that has other pictures to choose from skips it.
class PictureError : public MivoError {
  public:
    using MivoError::MivoError;
};

// Left, top, right, bottom; right and bottom lie outside the rectangle.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Color&) const = default;
};

// The text layouts the layers use.
enum class TextLayout {
    SingleLineCentered,  // one line, centred both ways in the rectangle
    WrappedCentered,     // lines wrapped at the rectangle's width, each centred, from the top
    WrappedLeft,         // lines wrapped at the rectangle's width, left aligned, from the top
};

// The canvas font. It belongs to the canvas for the whole run; a layer changes what it names and
// the rest carries over. An empty face, or one that is not installed, means the platform's default
// user-interface font.
struct Font {
    std::string face;
    int pointSize = 9;  // at 96 dpi whatever the display's scale: size 9 is 12 pixels high
    bool bold = false;
    Color color{0, 0, 0};
};

// A decoded picture with straight (not premultiplied) alpha semantics for the caller; how the
// pixels are held is the backend's business.
class Picture {
  public:
    // Decodes the file by its extension, ignoring case: "jpg" JPEG, "bmp" BMP, "png" PNG.
    // Throws PictureError naming the file and the decoder's reason when the file is missing,
    // damaged, of another format than its extension says, or has an unknown extension. A JPEG's
    // pixels are decoded when it is drawn, at the scale the drawing needs, so damage inside its
    // compressed data may show only then: Draw and DrawStretched throw the same error.
    static Picture Load(const std::filesystem::path& path);

    // Load for a picture drawn at its natural size, whose decoded pixels are kept in keptFolder
    // (made when missing) while the file stays as it is (its size and modification time), so
    // that the next run reads them instead of decoding the file again. Linux keeps a PNG's or a
    // BMP's (a JPEG is decoded at the scale it is drawn); Windows decodes every time. A copy that
    // cannot be kept or read only means the file is decoded.
    static Picture LoadKept(const std::filesystem::path& path,
                            const std::filesystem::path& keptFolder);

    // Decodes PNG bytes held in memory (the built-in logo).
    static Picture FromPngBytes(std::span<const std::uint8_t> bytes);

    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;
    ~Picture();

    int Width() const;
    int Height() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

  private:
    explicit Picture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class Canvas {
  public:
    // A width x height canvas, every pixel white.
    Canvas(int width, int height);
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    ~Canvas();

    int Width() const;
    int Height() const;

    // The picture at its natural size with its top-left corner at (x, y), its alpha blended onto
    // what lies below, clipped at the canvas edges; x and y may be negative.
    void Draw(const Picture& picture, int x, int y);

    // Told which rows of a stretched picture hold their final pixels: count rows from first,
    // counted from dest's top. Each row is told once, top to bottom, except that a picture
    // decoded in two parts at once (Linux) tells each part's rows as they come, the lower part's
    // possibly before the upper part's. A call may come from another thread than the drawing
    // one, never two at once, and all have ended when DrawStretched returns. The rows told keep
    // their pixels until DrawStretched returns. It must not throw.
    using RowsDrawn = std::function<void(int first, int count)>;

    // The picture scaled to fill dest exactly (aspect ratio not kept), with a good filter.
    void DrawStretched(const Picture& picture, Rect dest, const RowsDrawn& rowsDrawn = {});

    // The rectangle, clipped at the canvas edges, in one opaque colour.
    void FillRect(Rect rect, Color color);

    // The canvas font; changes stay for later texts.
    Font& CurrentFont() { return font_; }
    const Font& CurrentFont() const { return font_; }

    // Text in the current font, transparent background, clipped to rect. Lines break at the
    // text's own line breaks (CR LF) and, for the wrapped layouts, between words or between
    // Chinese characters where a line reaches the rectangle's width.
    void DrawText(std::string_view text, Rect rect, TextLayout layout);

    // Texts are drawn from the file's when the same text comes again in the same place and font
    // and the installed fonts are as they were (kept_texts.hpp), and laid out otherwise; call it
    // before the first text. Windows lays out every text: its drawing is fast enough.
    void KeepTextsIn(const std::filesystem::path& file);
    // Writes this canvas's texts to that file when any was new or one kept was not drawn again,
    // creating its folder. A file that cannot be written only means the texts are laid out again.
    void StoreKeptTexts();

    // Pixel (x, y) as opaque RGB (tests and the BMP writer).
    Color PixelAt(int x, int y) const;

    // The canvas as an 8-bit RGB PNG file, compressed by the platform's own encoder (Windows:
    // WIC; Linux: cairo, through libpng), handed to the sink piece by piece. Throws MivoError
    // "Cannot encode the picture as PNG: <reason>" when the encoder fails.
    void WritePng(const ByteSink& sink) const;

    // The pixels as 32-bit B, G, R, X rows, top row first; Stride() bytes per row.
    const std::uint8_t* Rows() const;
    std::size_t Stride() const;

    // The same pixels for writing them directly (a prepared background); PixelsWritten must
    // follow before the canvas is drawn on or read again.
    std::uint8_t* PixelsForWriting();
    void PixelsWritten();

    // The rows drawn on since the last call (or since the canvas was made): spans of rows first
    // to end - 1 within the canvas, top to bottom, apart from each other; none when nothing was
    // drawn. A picture counts with its rectangle, a text with the rectangle it is clipped to,
    // directly written pixels with the whole canvas. Layers at the top and the bottom of a
    // screen leave the rows between them out.
    struct RowSpan {
        int first = 0;
        int end = 0;
        bool operator==(const RowSpan&) const = default;
    };
    std::vector<RowSpan> TakeChangedRows();
    // Adds rows first to end - 1 to spans kept as TakeChangedRows hands them: top to bottom,
    // apart from each other.
    static void AddRowSpan(std::vector<RowSpan>& spans, RowSpan rows);

    struct Impl;

  private:
    void NoteChangedRows(int top, int bottom);

    std::unique_ptr<Impl> impl_;
    Font font_;
    std::vector<RowSpan> changed_;
};

// Inline: the wallpaper file's writer keeps its spans so too, without the graphics library.
inline void Canvas::AddRowSpan(std::vector<RowSpan>& spans, RowSpan rows) {
    if (rows.first >= rows.end) return;
    // The spans these rows meet or touch become one with them.
    auto first = std::find_if(spans.begin(), spans.end(),
                              [&rows](const RowSpan& span) { return span.end >= rows.first; });
    auto last = first;
    while (last != spans.end() && last->first <= rows.end) {
        rows.first = std::min(rows.first, last->first);
        rows.end = std::max(rows.end, last->end);
        ++last;
    }
    spans.insert(spans.erase(first, last), rows);
}

}  // namespace mivo::platform
