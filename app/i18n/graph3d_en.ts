<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The program's own texts in English. Context "graph3d" serves every class (see
     app/Language.cpp); texts written in English in the code need no entry here. -->
<context>
    <name>graph3d</name>
    <message>
        <source>Chyba</source>
        <extracomment>Title of the box for a file or download that cannot be read</extracomment>
        <translation>Error</translation>
    </message>
    <message>
        <source>Zvoleny subor nie je validny GraphML subor.</source>
        <translation>The selected file is not a valid GraphML file.</translation>
    </message>
    <message>
        <source>Loading</source>
        <extracomment>Label of the progress window</extracomment>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <extracomment>File menu: open a GraphML file</extracomment>
        <translation>&amp;Open…</translation>
    </message>
    <message>
        <source>Reload</source>
        <extracomment>File menu: download the graph from the configured address</extracomment>
        <translation>&amp;Reload</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Options</source>
        <extracomment>Edit menu</extracomment>
        <translation>&amp;Options…</translation>
    </message>
    <message>
        <source>File</source>
        <extracomment>Menu title</extracomment>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Edit</source>
        <extracomment>Menu title</extracomment>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Config Dialog</source>
        <extracomment>Title of the options dialog</extracomment>
        <translation>Options</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Attribute</source>
        <extracomment>Header of the options table</extracomment>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Value</source>
        <extracomment>Header of the options table</extracomment>
        <translation>Value</translation>
    </message>
    <message>
        <source>Open GraphML</source>
        <extracomment>Title of the file dialog</extracomment>
        <translation>Open a GraphML File</translation>
    </message>
    <message>
        <source>GraphML Files (*.graphml)</source>
        <translation>GraphML files (*.graphml)</translation>
    </message>
    <message>
        <source>Tools</source>
        <extracomment>Title of the tool bar</extracomment>
        <translation>Tools</translation>
    </message>
    <message>
        <source>All</source>
        <extracomment>What picking applies to</extracomment>
        <translation>All</translation>
    </message>
    <message>
        <source>Node</source>
        <extracomment>What picking applies to</extracomment>
        <translation>Nodes</translation>
    </message>
    <message>
        <source>Edge</source>
        <extracomment>What picking applies to</extracomment>
        <translation>Edges</translation>
    </message>
    <message>
        <source>Ready</source>
        <extracomment>Status bar</extracomment>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Node Types</source>
        <extracomment>Branch of the options tree</extracomment>
        <translation>Node Types</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Play</translation>
    </message>
    <message>
        <source>&amp;Add meta node</source>
        <translation>&amp;Add meta node</translation>
    </message>
    <message>
        <source>&amp;Remove meta nodes</source>
        <translation>&amp;Remove meta nodes</translation>
    </message>
    <message>
        <source>&amp;Fix nodes</source>
        <translation>&amp;Fix nodes</translation>
    </message>
    <message>
        <source>&amp;Unfix nodes</source>
        <translation>&amp;Unfix nodes</translation>
    </message>
    <message>
        <source>&amp;Turn on/off labels</source>
        <translation>&amp;Turn labels on or off</translation>
    </message>
    <message>
        <source>Apply color</source>
        <translation>Apply color</translation>
    </message>
    <message>
        <source>Apply selected color</source>
        <translation>Apply the selected color to the selection</translation>
    </message>
    <message>
        <source>&amp;No-select mode</source>
        <translation>&amp;No-select mode</translation>
    </message>
    <message>
        <source>&amp;Single-select mode</source>
        <translation>&amp;Single-select mode</translation>
    </message>
    <message>
        <source>&amp;Multi-select mode</source>
        <translation>&amp;Multi-select mode</translation>
    </message>
    <message>
        <source>&amp;Center view</source>
        <translation>&amp;Center view</translation>
    </message>
</context>
</TS>
