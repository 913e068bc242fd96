// Which image each image window shows. An image that goes away while a
// window still shows it is taken out of that window, so the window never
// draws (or later unbinds) an image that no longer exists.
#pragma once

namespace quol {

// Called for a window whose image has gone; `slot` is the window's image
// pointer, `context` what the window noted with it.
using ImageGoneHandler = void (*)(void* slot, void* context);

// The window whose image pointer lives at `slot` now shows `image` (null: none).
void NoteShownImage(void* slot, const void* image, ImageGoneHandler handler, void* context);
// The window with that slot is gone.
void ForgetShownImage(void* slot);
// `image` is being destroyed: every window showing it lets go of it.
void ImageGone(const void* image);

} // namespace quol
