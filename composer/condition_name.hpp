#pragma once
// Condition texts come from a downloaded page and become the name of a picture file in
// "weatherpic/". Only a plain file name may do that, so that no page can point the composer at a
// file anywhere else.

#include <string_view>

namespace mivo {

// True when the text, with ".png" added, names a file directly inside one folder on both
// Windows and Linux: valid UTF-8; no path separator, no "..", no drive colon; none of the
// characters Windows forbids in file names (< > : " / \ | ? * and control characters); and not a
// reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT followed by one of
// 0-9, ¹, ², ³; in any case, with or without an extension). The empty text is plain: it names
// ".png".
bool IsPlainFileName(std::string_view text);

}  // namespace mivo
