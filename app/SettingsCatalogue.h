#pragma once

#include <QString>
#include <QVector>

namespace App {

// Every setting the program knows, in one table: its key, what kind of value it holds, the
// value the shipped "config/config" gives it, its range and unit, a one-line description and
// whether leaving it out keeps the program's original behaviour. The typed readers, the
// options dialog's editors and descriptions, and the README's table of settings all come
// from here. A new setting is added to the table in SettingsCatalogue.cpp (kept sorted by
// key) and to config/config.
//
// The store itself keeps text only (ConfigStore); nothing here changes what is stored.
class SettingsCatalogue
{
public:
    enum class Kind {
        Bool,       // "0" or "1"; any other number than 0 reads as on
        Int,        // whole number in base 10
        Float,      // decimal number
        ColourByte, // one component 0..255 of a colour stored as separate keys (…R, …G, …B)
        ColourFloat, // one component 0..1 of a colour stored as separate keys (…R, …G, …B, …A)
        Text,        // used as written
        Path,        // a file name, relative to the working directory or absolute
        Password,    // text never shown or echoed
    };

    struct Setting
    {
        const char *key;
        Kind kind;
        // The value config/config ships with ("" for an empty value).
        const char *shipped;
        // Range of numbers and colour components; both 0 when none applies.
        double minimum;
        double maximum;
        // Unit of numbers ("ms", "s", "scene units", …); empty when there is none.
        const char *unit;
        // One English sentence, translated where shown.
        const char *description;
        // Absent from config/config, the program behaves as it originally did (as an empty
        // value does for the original settings); false where a new default was chosen.
        bool absentKeepsOriginal;
    };

    // Every known setting of config/config, sorted by key.
    static const QVector<Setting> &settings();
    // The settings each node and edge type carries (keys such as "color.R", "scale").
    static const QVector<Setting> &typeSettings();

    // The setting with this key, or null when the key is unknown.
    static const Setting *find(const QString &key);
    static const Setting *findTypeSetting(const QString &key);

    // For a colour component key ("Viewer.Display.BackGround.R", "color.G"): the key with
    // the channel letter cut off ("Viewer.Display.BackGround.", "color.") and the channel
    // letter ('R', 'G', 'B' or 'A'). Empty and '\0' for other keys.
    static QString colourGroup(const QString &key);
    static QChar colourChannel(const QString &key);

    // The description translated into the language of the user interface, with its range
    // and unit: "Seconds a new layout waits before it starts (0–3600 s)".
    static QString describe(const Setting &setting);
    // The range and unit alone ("0–255", "0–3600 s"); empty when there is none.
    static QString rangeText(const Setting &setting);

    // Typed readers over the configuration store. An absent or malformed value reads as
    // 0, off or empty (the store carries no built-in values); numbers that do not convert
    // to a finite value read as 0.
    static bool readBool(const QString &key);
    static int readInt(const QString &key);
    static float readFloat(const QString &key);
    static QString readText(const QString &key);

    // The README's table of settings in Markdown: key, kind, shipped value, description.
    static QString markdownTable();
    static QString kindName(Kind kind);
};

} // namespace App
