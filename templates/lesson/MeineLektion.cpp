// Meine Lektion: ein Bild laden, zeigen, mit einer Schwelle binarisieren und
// das Ergebnis speichern. Eine Klasse, ihr TyxMain und genau ein globales
// Objekt; den Rest (Rahmenfenster, Control-Pad, Menü) erledigt die Bibliothek.
#include "quol.h"

class MeineLektion : public LessonApplication {
public:
    void TyxMain() override
    {
        TyxWorkbench bild;
        TyxWorkbench ergebnis;
        TyxBitmapWindow bildFenster;
        TyxBitmapWindow ergebnisFenster;

        m_pCtrl->SetText("Hallo! Weiter mit STEP");
        m_pCtrl->Wait(1);

        // Die Beispielbilder liegen in ..\DATEN, neben dem Programmordner.
        bild.ReadBmp("..\\DATEN\\BUS128.BMP");
        bildFenster.SetDIBitmap(bild, "Originalbild");

        int schwelle = 128;
        m_pCtrl->GetValue(schwelle, 128.0, "Schwelle?");
        ergebnis.Binarize(bild, static_cast<BYTE>(schwelle), 0, 255);
        ergebnisFenster.SetDIBitmap(ergebnis, "Binarisiertes Bild");
        ergebnis.WriteBmp("..\\daten\\meine_erg.bmp");

        m_pCtrl->SetText("Fertig!  Ende mit 'Steuerung' links/oben");
        m_pCtrl->Wait(1);
    }
};

MeineLektion theApp;
