<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>quendrova::LibraryModel</name>
    <message>
        <location filename="../library_model.cpp" line="242"/>
        <source>line %1: </source>
        <translation>Zeile %1: </translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="349"/>
        <source>Pending: %1 → %2</source>
        <translation>Vorgemerkt: %1 → %2</translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="350"/>
        <source>Refused: %1</source>
        <translation>Abgelehnt: %1</translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="366"/>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="367"/>
        <location filename="../library_model.cpp" line="465"/>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="373"/>
        <source>%1: in %n file(s)</source>
        <translation>
            <numerusform>%1: in %n Datei</numerusform>
            <numerusform>%1: in %n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="405"/>
        <source>Set %1</source>
        <translation>%1 setzen</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="406"/>
        <source>Set %n value(s)</source>
        <translation>
            <numerusform>%n Wert setzen</numerusform>
            <numerusform>%n Werte setzen</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="418"/>
        <source>a material needs a name</source>
        <translation>ein Werkstoff braucht einen Namen</translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="467"/>
        <source>refused: %1</source>
        <translation>abgelehnt: %1</translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="503"/>
        <source>The library is still loading; apply when it is read.</source>
        <translation>Die Bibliothek wird noch gelesen; bitte danach übernehmen.</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="507"/>
        <source>Nothing was written: %n value(s) refused; change or undo them.</source>
        <translation>
            <numerusform>Nichts geschrieben: %n Wert abgelehnt; bitte ändern oder rückgängig machen.</numerusform>
            <numerusform>Nichts geschrieben: %n Werte abgelehnt; bitte ändern oder rückgängig machen.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="524"/>
        <source>No pending changes.</source>
        <translation>Keine vorgemerkten Änderungen.</translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="546"/>
        <source>Changed on disk since it was read: reloaded, nothing written.</source>
        <translation>Seit dem Lesen auf der Platte geändert: neu gelesen, nichts geschrieben.</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="577"/>
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="580"/>
        <source>%n file(s) written.</source>
        <translation>
            <numerusform>%n Datei geschrieben.</numerusform>
            <numerusform>%n Dateien geschrieben.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="582"/>
        <source>%n file(s) written; failed: %1</source>
        <translation>
            <numerusform>%n Datei geschrieben; fehlgeschlagen: %1</numerusform>
            <numerusform>%n Dateien geschrieben; fehlgeschlagen: %1</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_model.cpp" line="584"/>
        <source>Nothing was written: %1</source>
        <translation>Nichts geschrieben: %1</translation>
    </message>
</context>
<context>
    <name>quendrova::LibraryWindow</name>
    <message>
        <location filename="../library_window.cpp" line="98"/>
        <source>Material library[*]</source>
        <translation>Materialbibliothek[*]</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="113"/>
        <source>&amp;Open library...</source>
        <translation>Bibliothek &amp;öffnen...</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="115"/>
        <source>&amp;Export visible rows as CSV...</source>
        <translation>Sichtbare Zeilen als CSV &amp;exportieren...</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="116"/>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="117"/>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="119"/>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="121"/>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="123"/>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="125"/>
        <source>&amp;Set value for selection...</source>
        <translation>Wert für Auswahl &amp;setzen...</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="126"/>
        <source>Ctrl+Shift+V</source>
        <translation>Ctrl+Shift+V</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="127"/>
        <source>&amp;Find</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="129"/>
        <source>SI &amp;units</source>
        <translation>SI-&amp;Einheiten</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="131"/>
        <source>Ctrl+U</source>
        <translation>Ctrl+U</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="132"/>
        <source>Show values with a unit converted to SI units</source>
        <translation>Werte mit Einheit in SI-Einheiten umgerechnet zeigen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="133"/>
        <source>&amp;Preview changes...</source>
        <translation>Änderungen &amp;ansehen...</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="134"/>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="135"/>
        <location filename="../library_window.cpp" line="434"/>
        <source>&amp;Apply changes</source>
        <translation>Änderungen ü&amp;bernehmen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="137"/>
        <source>Open in &amp;editor</source>
        <translation>Im &amp;Editor öffnen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="138"/>
        <source>Ctrl+Return</source>
        <translation>Ctrl+Return</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="170"/>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="178"/>
        <source>Filter by name or value (Ctrl+F)</source>
        <translation>Nach Name oder Wert filtern (Strg+F)</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="184"/>
        <source>&amp;Columns</source>
        <translation>&amp;Spalten</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="185"/>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="201"/>
        <source>Findings</source>
        <translation>Befunde</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="205"/>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="205"/>
        <source>Column</source>
        <translation>Spalte</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="205"/>
        <source>Finding</source>
        <translation>Befund</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="213"/>
        <source>&amp;Findings pane</source>
        <translation>&amp;Befunde</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="228"/>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="234"/>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="241"/>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="245"/>
        <source>&amp;Changes</source>
        <translation>Ä&amp;nderungen</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="285"/>
        <location filename="../library_window.cpp" line="289"/>
        <location filename="../library_window.cpp" line="441"/>
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="290"/>
        <source>Read %n material file(s) from %1.</source>
        <translation>
            <numerusform>%n Materialdatei aus %1 gelesen.</numerusform>
            <numerusform>%n Materialdateien aus %1 gelesen.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="292"/>
        <source>Cannot read the library: %1</source>
        <translation>Bibliothek nicht lesbar: %1</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="330"/>
        <source>%1[*] – Material library</source>
        <translation>%1[*] – Materialbibliothek</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="334"/>
        <source>Reading %1...</source>
        <translation>%1 wird gelesen...</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="341"/>
        <source>Open material library</source>
        <translation>Materialbibliothek öffnen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="368"/>
        <source>(no parameters yet)</source>
        <translation>(noch keine Parameter)</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="378"/>
        <source>%1 (%n file(s))</source>
        <translation>
            <numerusform>%1 (%n Datei)</numerusform>
            <numerusform>%1 (%n Dateien)</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="395"/>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="398"/>
        <source>error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="398"/>
        <source>warning: </source>
        <translation>Warnung: </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="407"/>
        <source>&amp;Findings pane (%1)</source>
        <translation>&amp;Befunde (%1)</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="434"/>
        <source>&amp;Apply %n change(s)</source>
        <translation>
            <numerusform>%n Änderung ü&amp;bernehmen</numerusform>
            <numerusform>%n Änderungen ü&amp;bernehmen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="439"/>
        <source>%n refused</source>
        <translation>
            <numerusform>%n abgelehnt</numerusform>
            <numerusform>%n abgelehnt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="440"/>
        <source>%n pending</source>
        <translation>
            <numerusform>%n vorgemerkt</numerusform>
            <numerusform>%n vorgemerkt</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="476"/>
        <source>Set value for selection</source>
        <translation>Wert für Auswahl setzen</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="477"/>
        <source>Value for the %n selected cell(s):</source>
        <translation>
            <numerusform>Wert für die %n ausgewählte Zelle:</numerusform>
            <numerusform>Wert für die %n ausgewählten Zellen:</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="480"/>
        <source>None of the selected cells can take a value.</source>
        <translation>Keine der ausgewählten Zellen kann einen Wert aufnehmen.</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="485"/>
        <location filename="../library_window.cpp" line="586"/>
        <source>Pending changes</source>
        <translation>Vorgemerkte Änderungen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="493"/>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="548"/>
        <source>Export visible rows</source>
        <translation>Sichtbare Zeilen exportieren</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="549"/>
        <source>CSV sheets (*.csv)</source>
        <translation>CSV-Tabellen (*.csv)</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="553"/>
        <source>%n row(s) written to %1.</source>
        <translation>
            <numerusform>%n Zeile nach %1 geschrieben.</numerusform>
            <numerusform>%n Zeilen nach %1 geschrieben.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="555"/>
        <source>Cannot export: %1</source>
        <translation>Export nicht möglich: %1</translation>
    </message>
    <message>
        <location filename="../library_window.cpp" line="575"/>
        <source>Opened %1 in the editor.</source>
        <translation>%1 im Editor geöffnet.</translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="586"/>
        <source>Discard %n pending change(s)?</source>
        <translation>
            <numerusform>%n vorgemerkte Änderung verwerfen?</numerusform>
            <numerusform>%n vorgemerkte Änderungen verwerfen?</numerusform>
        </translation>
    </message>
</context>
</TS>
