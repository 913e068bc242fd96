// One class's programs in one: what each student's copy does is chosen by the
// name of the folder it lies in. Binarises the bus picture with the threshold
// asked for and writes the picture and a list of its values.
#include "quol.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

class Klassenarbeit : public LessonApplication {
public:
    void TyxMain() override
    {
        const std::string who = std::filesystem::read_symlink("/proc/self/exe").parent_path().filename().string();
        TyxWorkbench bild;
        TyxWorkbench ergebnis;
        TyxBitmapWindow bildFenster;
        TyxBitmapWindow ergebnisFenster;

        m_pCtrl->SetText("Hallo! Weiter mit STEP");
        m_pCtrl->Wait(1);
        bild.ReadBmp("..\\DATEN\\BUS128.BMP");
        bildFenster.SetDIBitmap(bild, "Originalbild");
        if (who == "absturz")
            std::raise(SIGSEGV);
        if (who == "endlos")
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));

        int schwelle = 128;
        m_pCtrl->GetValue(schwelle, 128.0, "Schwelle?");
        if (who == "nachfrage") {
            int zweite = 1;
            m_pCtrl->GetValue(zweite, 1.0, "Noch ein Wert?");
        }
        if (who == "daneben")
            ++schwelle;
        ergebnis.Binarize(bild, static_cast<BYTE>(schwelle), 0, 255);
        ergebnisFenster.SetDIBitmap(ergebnis, "Binarisiertes Bild");
        ergebnis.WriteBmp("..\\daten\\klasse_erg.bmp");

        if (std::FILE* liste = std::fopen("../DATEN/klasse_liste.txt", "w")) {
            std::fprintf(liste, "Schwelle %d\n", schwelle);
            if (who == "gespraechig")
                std::fprintf(liste, "Und noch eine Zeile\n");
            std::fclose(liste);
        }
        if (who == "gespraechig")
            std::printf("Zeile auf der Konsole\n");

        m_pCtrl->SetText("Fertig!");
        m_pCtrl->Wait(1);
    }
};

Klassenarbeit theApp;
