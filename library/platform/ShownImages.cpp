#include "ShownImages.h"

#include <algorithm>
#include <vector>

namespace quol {
namespace {

struct Shown {
    void* slot;
    const void* image;
    ImageGoneHandler handler;
    void* context;
};

// Never destroyed: windows that are globals of a program end after every
// function-local static, and still forget their entry then.
std::vector<Shown>& Table()
{
    static auto* table = new std::vector<Shown>;
    return *table;
}

} // namespace

void NoteShownImage(void* slot, const void* image, ImageGoneHandler handler, void* context)
{
    ForgetShownImage(slot);
    if (image)
        Table().push_back({slot, image, handler, context});
}

void ForgetShownImage(void* slot)
{
    auto& table = Table();
    table.erase(std::remove_if(table.begin(), table.end(), [slot](const Shown& s) { return s.slot == slot; }),
                table.end());
}

void ImageGone(const void* image)
{
    // Handlers run on a copy: they may note or forget entries themselves.
    std::vector<Shown> gone;
    auto& table = Table();
    for (auto it = table.begin(); it != table.end();) {
        if (it->image == image) {
            gone.push_back(*it);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    for (const Shown& s : gone)
        s.handler(s.slot, s.context);
}

} // namespace quol
