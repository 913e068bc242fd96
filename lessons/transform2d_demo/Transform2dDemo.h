// Homogeneous 2D transformations: a square and a reference point from
// punkte.dat are drawn on a grid, then transformed by up to six 3x3 matrices
// the student enters; each intermediate position gets its own window and a
// list collects the matrices and the transformed points.
#pragma once

#include "quol.h"

// The lesson object of one run: six grid images, each in its own window.
// (The inherited image itself is not used.)
class TransformLesson : public TyxWorkbench {
public:
    enum { kImages = 6, kPoints = 5 };
    // Homogeneous point (x, y, w); w is carried along but not drawn.
    struct Point {
        double x;
        double y;
        double w;
    };

    TransformLesson();
    virtual ~TransformLesson();

    // Grid, axes and the overlay colours on every image; the windows open.
    void DrawGrids();
    // The reference point and the corners 1 to 4 of the square, from
    // "..\daten\punkte.dat": fifteen numbers separated by white space.
    enum class PointsRead { Ok, NoFile, TooFew };
    PointsRead ReadPoints();
    // Whether every point can be drawn (x and y within -125..125).
    bool PointsInside() const;
    // The square with its crosses into image n, window n following each mark.
    void DrawSquare(int n);
    void Transform(const double matrix[3][3]);
    void ListPoints(TyxListBox& list) const;

private:
    void Cross(int n, const Point& p, BYTE colour);

    TyxWorkbench m_image[kImages];
    TyxBitmapWindow m_window[kImages];
    Point m_point[kPoints]; // reference point, then corners 1..4
};

class Transform2dDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    void showHelp(TyxListBox& list);
    // The matrix dialog until the bottom row is 0 0 1; 0 after "Abbrechen".
    int askMatrix(TyxConvolution& dialog, double matrix[3][3]);
};
