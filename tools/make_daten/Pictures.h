// The lessons' sample pictures, each drawn into an image of the size given
// here (the constructor's grey palette stays).
#pragma once

#include "TyxDIBitmap.h"

namespace daten {

struct PictureSize {
    int cx;
    int cy;
};

// A bus in front of a grey sky: windows, stripe, hub caps and headlight are
// the bright parts (above 155), so thresholding leaves several objects.
constexpr PictureSize kBus{128, 96};
void DrawBus(TyxDIBitmap& image);

// Coins on dark cloth under light from the upper left: one global threshold
// struggles with the uneven background.
constexpr PictureSize kCoins{256, 192};
void DrawCoins(TyxDIBitmap& image);

// Round cells with darker nuclei under the microscope; brightness falls off
// towards each rim, so the threshold decides how big the cells look.
constexpr PictureSize kCells{128, 128};
void DrawCells(TyxDIBitmap& image);

// A house with roof, windows, door, tree and sun: many straight edges for the
// filters.
constexpr PictureSize kHouse{160, 120};
void DrawHouse(TyxDIBitmap& image);

// A gear wheel with a hub hole, clean and with salt-and-pepper noise.
constexpr PictureSize kGear{192, 192};
void DrawGear(TyxDIBitmap& image, bool saltAndPepper);

// One vertical step: left half 0, right half 255.
constexpr PictureSize kStep{64, 48};
void DrawStep(TyxDIBitmap& image);

// The inspection set-up: camera on a stand above a conveyor belt with a
// shaft on it, two lamps.
constexpr PictureSize kSetup{256, 192};
void DrawSetup(TyxDIBitmap& image);

// A bright stepped shaft, clear of the border, with one dark hole, on a dark
// background; the grey values leave a clear gap in the histogram.
constexpr PictureSize kShaft{128, 96};
void DrawShaft(TyxDIBitmap& image);

// Small editable ASCII images.
constexpr PictureSize kLabels{16, 12};
void DrawLabels(TyxDIBitmap& image);     // 0/255: a U, a diagonal line, a small square
constexpr PictureSize kRank{12, 10};
void DrawRank(TyxDIBitmap& image);       // a bright block with a dark hole and bright specks
constexpr PictureSize kConvolution{12, 10};
void DrawConvolution(TyxDIBitmap& image); // a vertical and a horizontal grey-value step

// Label colours: entry 0 black, every other entry a strong colour that
// differs clearly from its neighbours.
void SetLabelColours(TyxDIBitmap& image);

} // namespace daten
