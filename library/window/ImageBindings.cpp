/*
 * Maps an image's address to one callback, run at most once; noting the same image again replaces
 * the earlier callback.
 */
#include "ImageBindings.h"

#include <unordered_map>

namespace quol {

namespace {

std::unordered_map<const void*, std::function<void()>>& Shown()
{
    static auto* shown = new std::unordered_map<const void*, std::function<void()>>; // outlives static images
    return *shown;
}

} // namespace

void NoteImageShown(const void* image, std::function<void()> forget) { Shown()[image] = std::move(forget); }

void NoteImageHidden(const void* image) { Shown().erase(image); }

void ImageDestroyed(const void* image)
{
    auto it = Shown().find(image);
    if (it == Shown().end())
        return;
    // Moved out and erased before the call, so forget may itself call NoteImageHidden without
    // destroying the running function.
    const std::function<void()> forget = std::move(it->second);
    Shown().erase(it);
    forget();
}

} // namespace quol
