/*
 * Maps numeric ids to the German message texts of the library. The table is constant and searched
 * from the top on each request, so lookups need no setup and share no changing state. Callers get
 * a pointer into static storage, which stays valid for the whole run and must not be freed.
 */
#include "StringTable.h"

namespace quol {
namespace {

struct Entry {
    int id;
    const char* text;
};

// Ids have gaps and are compared one by one, so a row's place does not matter to the lookup; with
// a duplicate id the earlier row would win. Square brackets and line breaks are part of the texts
// and reach the caller unchanged. The pieces of 20041 are adjacent literals that the language
// joins into one string, so they need no commas between them.
constexpr Entry kStrings[] = {
    {20001, "Bitmapgrenzen werden überschritten"},
    {20002, "Bildausschnitt nicht korrekt! - min=3x3 max=30x30"},
    {20005, "Datei kann nicht erstellt werden"},
    {20006, "Bitmaps besitzen nicht die gleiche Größe."},
    {20008, "Koordinate liegt außerhalb der Bildmatrix."},
    {20010, "Datei kann nicht gefunden werden."},
    {20014, "Schreibfehler beim Speichern der Datei."},
    {20017, "Falscher Parameter"},
    {20019, "Das zweite Eingabebild bzw. die Offset-Werte sind zu groß"},
    {20020, "Ausgabe und Eingabe Objekt identisch."},
    {20021, "Unzulässiger Farbwert (außerhalb Intervall [0,255])"},
    {20023, "[Es wurde noch kein Speicher für das Image angelegt.]"},
    {20030, "[Größe der Bitmap ist in X-Richtung < 4]"},
    {20031, "[Falscher Parameter! phi >= rad]"},
    {20034, "[Es darf nur ein TyxControl instanziiert sein!]"},
    {20035, "[Es ist konnte kein Speicher mehr angefordert werden!]"},
    {20036, "[Anzahl Farben < 2]"},
    {20037, "[Parameter cx/cy sind <= 0]"},
    {20038, "[Es sind nur unkomprimierte Graustufen-Bitmaps erlaubt!]"},
    {20039, "[Die Datei ist unvollständig oder hat nicht das erwartete Format.]"},
    {20040, "[Abmessungen der Bitmap sind <= 0!]"},
    {20041, "[Die Bitmap die dem Fenster zugeordnet werden soll, ist schon mit einem anderen Fenster verbunden! \n"
            "Eine Bitmap darf  nur mit einem Fenster \"\n"
            "                            \" verbunden werden.]\n"},
    {20042, "[Dem TyxBitmapWindow wurde noch keine Bitmap zugeordnet.]"},
    {20043, "[Maximale Anzahl Instanzen von TyxListBox überschritten!]"},
    {20044, "[Maximale Anzahl Spalten ueberschritten!]"},
    {20045, "[Keine Items in Liste vorhanden!]"},
    {20046, "[Fehler beim Anhängen bzw. Einhängen eines Items in die Liste]"},
    {20047, "[Index nRow übersteigt Anzahl Items, bzw. ist kleiner 0]"},
    {20070, "[Index n1 und/oder n2 liegen\n außerhalb der vorhanden Labels]"},
    {20072, "Es besteht keine Verbindung zu AIBO!"},
    {20073, "Der Kick-Winkel muß zwischen 90 und -90 Grad liegen!"},
    {20074, "Die Winkel müssen in einem bestimmten Bereich liegen: -90 <= pitch <= 45; -90 <= yaw <= 90; -30 <= roll <= 30 !"},
};

} // namespace

// The result is not null for any id. For example, 20005 stops at the third row, while 20003
// matches no row and falls through to the return after the loop. The bytes come back as stored;
// unlike menu and dialog texts, they pass through no character set conversion here.
const char* LoadResourceString(int id)
{
    for (const Entry& e : kStrings)
        if (e.id == id)
            return e.text;
    return "";
}

} // namespace quol
