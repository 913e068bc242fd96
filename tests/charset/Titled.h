// A QObject whose moc-generated data holds a German text: moc reads this
// header, so its copy must be the one the class is compiled from.
#pragma once

#include <QObject>

class Titled : public QObject {
    Q_OBJECT
    Q_CLASSINFO("Titel", "Schließen")

public:
    using QObject::QObject;
    static const char* Inline() { return "Übergangsschwelle"; }
};
