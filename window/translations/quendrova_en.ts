<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>quendrova::LibraryModel</name>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="373"/>
        <source>%1: in %n file(s)</source>
        <translation>
            <numerusform>%1: in %n file</numerusform>
            <numerusform>%1: in %n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="406"/>
        <source>Set %n value(s)</source>
        <translation>
            <numerusform>Set %n value</numerusform>
            <numerusform>Set %n values</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="507"/>
        <source>Nothing was written: %n value(s) refused; change or undo them.</source>
        <translation>
            <numerusform>Nothing was written: %n value refused; change or undo them.</numerusform>
            <numerusform>Nothing was written: %n values refused; change or undo them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="577"/>
        <source>and %n more</source>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="580"/>
        <source>%n file(s) written.</source>
        <translation>
            <numerusform>%n file written.</numerusform>
            <numerusform>%n files written.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_model.cpp" line="582"/>
        <source>%n file(s) written; failed: %1</source>
        <translation>
            <numerusform>%n file written; failed: %1</numerusform>
            <numerusform>%n files written; failed: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quendrova::LibraryWindow</name>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="285"/>
        <location filename="../library_window.cpp" line="289"/>
        <location filename="../library_window.cpp" line="441"/>
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="290"/>
        <source>Read %n material file(s) from %1.</source>
        <translation>
            <numerusform>Read %n material file from %1.</numerusform>
            <numerusform>Read %n material files from %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="378"/>
        <source>%1 (%n file(s))</source>
        <translation>
            <numerusform>%1 (%n file)</numerusform>
            <numerusform>%1 (%n files)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="434"/>
        <source>&amp;Apply %n change(s)</source>
        <translation>
            <numerusform>&amp;Apply %n change</numerusform>
            <numerusform>&amp;Apply %n changes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="439"/>
        <source>%n refused</source>
        <translation>
            <numerusform>%n refused</numerusform>
            <numerusform>%n refused</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="440"/>
        <source>%n pending</source>
        <translation>
            <numerusform>%n pending</numerusform>
            <numerusform>%n pending</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="477"/>
        <source>Value for the %n selected cell(s):</source>
        <translation>
            <numerusform>Value for the %n selected cell:</numerusform>
            <numerusform>Value for the %n selected cells:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="553"/>
        <source>%n row(s) written to %1.</source>
        <translation>
            <numerusform>%n row written to %1.</numerusform>
            <numerusform>%n rows written to %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../library_window.cpp" line="586"/>
        <source>Discard %n pending change(s)?</source>
        <translation>
            <numerusform>Discard %n pending change?</numerusform>
            <numerusform>Discard %n pending changes?</numerusform>
        </translation>
    </message>
</context>
</TS>
