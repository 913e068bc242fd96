# The seven lesson programs with their German titles and descriptions, for the
# launcher and the desktop entries.
set(QUOL_LESSONS binarisierung_demo linear_demo transform2d_demo faltung_demo rangfolge_demo zhk_demo fertigung_demo)

set(QUOL_LESSON_binarisierung_demo_TITLE "Binarisierung")
set(QUOL_LESSON_binarisierung_demo_TEXT "Ein Grauwertbild mit einer Schwelle in Schwarz und Weiß zerlegen und die Schwelle am Histogramm verschieben")
set(QUOL_LESSON_linear_demo_TITLE "Lineare Grauwert-Transformation")
set(QUOL_LESSON_linear_demo_TEXT "Helligkeit und Kontrast eines Bildes mit einer linearen Kennlinie verändern")
set(QUOL_LESSON_transform2d_demo_TITLE "2D-Transformationen")
set(QUOL_LESSON_transform2d_demo_TEXT "Ein Quadrat mit homogenen 3x3-Matrizen verschieben, drehen und skalieren")
set(QUOL_LESSON_faltung_demo_TITLE "Faltung")
set(QUOL_LESSON_faltung_demo_TEXT "Ein Bild mit einer 3x3-Faltungsmatrix glätten, schärfen oder seine Kanten finden")
set(QUOL_LESSON_rangfolge_demo_TITLE "Rangfolge-Operatoren")
set(QUOL_LESSON_rangfolge_demo_TEXT "Median, Erosion und Dilatation auf ein Bild und seine Zwischenergebnisse anwenden")
set(QUOL_LESSON_zhk_demo_TITLE "ZHK-Markierung")
set(QUOL_LESSON_zhk_demo_TEXT "Die zusammenhängenden Gebiete eines Binärbildes Zeile für Zeile markieren")
set(QUOL_LESSON_fertigung_demo_TITLE "Fertigungsprüfung")
set(QUOL_LESSON_fertigung_demo_TEXT "Ein Werkstück vermessen, Greifpunkte bestimmen und eine Störung finden: eine ganze Prüfkette")
