// Which image each image window shows. An image that ends while a window
// still shows it (declared after the window, so destroyed first) tells the
// window, which then shows nothing and never touches the image again.
#pragma once

#include <functional>

namespace quol {

// forget clears the window's pointer to image.
void NoteImageShown(const void* image, std::function<void()> forget);
void NoteImageHidden(const void* image);
// Called by the image destructors while a window shows the image.
void ImageDestroyed(const void* image);

} // namespace quol
