<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Clock</name>
    <message>
        <source>%1 d %2 h</source>
        <translation>%1 d %2 h</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 Hours  &amp; %2 Minutes</source>
        <translation>%1 Std.  &amp; %2 Min.</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>PC clock synchronised, maximum error %1</source>
        <translation>PC-Uhr synchronisiert, größter Fehler %1</translation>
    </message>
    <message>
        <source>PC clock not synchronised to a time server (maximum error %1)</source>
        <translation>PC-Uhr nicht mit einem Zeitserver synchronisiert (größter Fehler %1)</translation>
    </message>
    <message>
        <source>PC clock state unknown (%1)</source>
        <translation>Zustand der PC-Uhr unbekannt (%1)</translation>
    </message>
    <message>
        <source>The time field must read exactly like hh:mm:ss, not &quot;%1&quot;.</source>
        <translation>Das Zeitfeld muss genau wie hh:mm:ss lauten, nicht „%1“.</translation>
    </message>
    <message>
        <source>The hour in the time field must be two digits from %1 to %2, not &quot;%3&quot;.</source>
        <translation>Die Stunde im Zeitfeld muss zweistellig von %1 bis %2 sein, nicht „%3“.</translation>
    </message>
    <message>
        <source>The minute in the time field must be two digits from %1 to %2, not &quot;%3&quot;.</source>
        <translation>Die Minute im Zeitfeld muss zweistellig von %1 bis %2 sein, nicht „%3“.</translation>
    </message>
    <message>
        <source>The second in the time field must be two digits from %1 to %2, not &quot;%3&quot;.</source>
        <translation>Die Sekunde im Zeitfeld muss zweistellig von %1 bis %2 sein, nicht „%3“.</translation>
    </message>
    <message>
        <source>The date order of this system is not known, so no date can be sent.</source>
        <translation>Die Datumsreihenfolge dieses Systems ist unbekannt, daher kann kein Datum gesendet werden.</translation>
    </message>
    <message>
        <source>The date field must read exactly like %1 (%2), not &quot;%3&quot;.</source>
        <translation>Das Datumsfeld muss genau wie %1 (%2) lauten, nicht „%3“.</translation>
    </message>
    <message>
        <source>The month in the date field must be two digits from %1 to %2, not &quot;%3&quot;.</source>
        <translation>Der Monat im Datumsfeld muss zweistellig von %1 bis %2 sein, nicht „%3“.</translation>
    </message>
    <message>
        <source>The day in the date field must be two digits from %1 to %2, not &quot;%3&quot;.</source>
        <translation>Der Tag im Datumsfeld muss zweistellig von %1 bis %2 sein, nicht „%3“.</translation>
    </message>
    <message>
        <source>The year in the date field must be 2000 to 2099, not &quot;%1&quot;; type the date like %2.</source>
        <translation>Das Jahr im Datumsfeld muss 2000 bis 2099 sein, nicht „%1“; geben Sie das Datum wie %2 ein.</translation>
    </message>
    <message>
        <source>The date field holds no real date: &quot;%1&quot;; type it like %2.</source>
        <translation>Das Datumsfeld enthält kein gültiges Datum: „%1“; geben Sie es wie %2 ein.</translation>
    </message>
    <message>
        <source>Date:dd/mm/yyyy</source>
        <translation>Datum:tt/mm/jjjj</translation>
    </message>
    <message>
        <source>Date:mm/dd/yyyy</source>
        <translation>Datum:mm/tt/jjjj</translation>
    </message>
    <message>
        <source>Date:yyyy/mm/dd</source>
        <translation>Datum:jjjj/mm/tt</translation>
    </message>
    <message>
        <source>Date:dd/mm/yy</source>
        <translation>Datum:tt/mm/jj</translation>
    </message>
    <message>
        <source>Date:mm/dd/yy</source>
        <translation>Datum:mm/tt/jj</translation>
    </message>
    <message>
        <source>Date:yy/mm/dd</source>
        <translation>Datum:jj/mm/tt</translation>
    </message>
    <message>
        <source>the Windows time service did not answer</source>
        <translation>der Windows-Zeitdienst hat nicht geantwortet</translation>
    </message>
    <message>
        <source>the Windows time service: %1</source>
        <translation>der Windows-Zeitdienst: %1</translation>
    </message>
    <message>
        <source>the Windows time service&apos;s status could not be read</source>
        <translation>der Zustand des Windows-Zeitdienstes konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>w32tm did not start: %1</source>
        <translation>w32tm ist nicht gestartet: %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>
The settings file is ~/.config/sorvane-setup/sorvane-setup.ini, or sorvane-setup.ini
beside the program when it lives in a folder of its own that can be written.
sorvanectl(1) does the same work from a shell.
</source>
        <translation>
Die Einstellungsdatei ist ~/.config/sorvane-setup/sorvane-setup.ini, oder sorvane-setup.ini
neben dem Programm, wenn es in einem eigenen, beschreibbaren Ordner liegt.
sorvanectl(1) erledigt dieselbe Arbeit aus einer Shell.
</translation>
    </message>
    <message>
        <source>Sets up and checks a Sorvane time source over a serial port, in a window.</source>
        <translation>Richtet eine Sorvane-Zeitquelle über eine serielle Schnittstelle ein und prüft sie, in einem Fenster.</translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>Last day</source>
        <translation>Letzter Tag</translation>
    </message>
    <message>
        <source>Last 7 days</source>
        <translation>Letzte 7 Tage</translation>
    </message>
    <message>
        <source>Last 30 days</source>
        <translation>Letzte 30 Tage</translation>
    </message>
    <message>
        <source>Last 90 days</source>
        <translation>Letzte 90 Tage</translation>
    </message>
    <message>
        <source>Last year</source>
        <translation>Letztes Jahr</translation>
    </message>
    <message>
        <source>Everything</source>
        <translation>Alles</translation>
    </message>
    <message>
        <source>broken reply to the time query</source>
        <translation>fehlerhafte Antwort auf die Zeitabfrage</translation>
    </message>
    <message>
        <source>no reply to the time query</source>
        <translation>keine Antwort auf die Zeitabfrage</translation>
    </message>
    <message>
        <source>broken reply to the parameter query</source>
        <translation>fehlerhafte Antwort auf die Parameterabfrage</translation>
    </message>
    <message>
        <source>no reply to the parameter query</source>
        <translation>keine Antwort auf die Parameterabfrage</translation>
    </message>
    <message>
        <source>no reply from the box</source>
        <translation>keine Antwort der Box</translation>
    </message>
    <message>
        <source>the box&apos;s clock moved during the check</source>
        <translation>die Uhr der Box sprang während der Prüfung</translation>
    </message>
    <message>
        <source>History off: %1</source>
        <translation>Verlauf aus: %1</translation>
    </message>
    <message>
        <source>History not written since %1: %2</source>
        <translation>Verlauf nicht geschrieben seit %1: %2</translation>
    </message>
    <message>
        <source>it does not exist and the file system is read-only</source>
        <translation>die Datei existiert nicht, und das Dateisystem ist schreibgeschützt</translation>
    </message>
    <message>
        <source>it does not exist and %1 cannot be written: %2</source>
        <extracomment>%1 is a folder, %2 the system&apos;s reason (Permission denied)</extracomment>
        <translation>die Datei existiert nicht, und in %1 lässt sich nicht schreiben: %2</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <extracomment>The history file&apos;s path names a folder</extracomment>
        <translation>an ihrer Stelle ist ein Ordner</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>das ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it cannot be read: %1</source>
        <extracomment>%1 is the system&apos;s reason (Permission denied)</extracomment>
        <translation>die Datei lässt sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder</source>
        <translation>%1 ist eine Datei, kein Ordner</translation>
    </message>
    <message>
        <source>it does not exist and the file system of %1 is read-only</source>
        <translation>die Datei existiert nicht, und das Dateisystem von %1 ist schreibgeschützt</translation>
    </message>
    <message>
        <source>history off: %1</source>
        <extracomment>No history is kept; %1 is why (HOME is not set)</extracomment>
        <translation>Verlauf abgeschaltet: %1</translation>
    </message>
    <message>
        <source>it has no table %1</source>
        <extracomment>%1 is the name of a table in the history&apos;s SQLite file</extracomment>
        <translation>die Datei hat keine Tabelle %1</translation>
    </message>
    <message>
        <source>its table %1 has no column %2</source>
        <extracomment>%1 is a table&apos;s name in the history&apos;s SQLite file, %2 a column&apos;s</extracomment>
        <translation>ihrer Tabelle %1 fehlt die Spalte %2</translation>
    </message>
    <message>
        <source>its table %1 has no columns %2</source>
        <extracomment>%1 is a table&apos;s name in the history&apos;s SQLite file, %2 a list of columns</extracomment>
        <translation>ihrer Tabelle %1 fehlen die Spalten %2</translation>
    </message>
    <message>
        <source>another program&apos;s SQLite database</source>
        <translation>die SQLite-Datenbank eines anderen Programms</translation>
    </message>
    <message>
        <source>another program&apos;s SQLite database (%1)</source>
        <translation>die SQLite-Datenbank eines anderen Programms (%1)</translation>
    </message>
    <message>
        <source>another program&apos;s SQLite database (application id %1)</source>
        <translation>die SQLite-Datenbank eines anderen Programms (Anwendungskennung %1)</translation>
    </message>
    <message>
        <source>the file is damaged (%1); &apos;sorvanectl history --check&apos; says where</source>
        <extracomment>%1 is SQLite&apos;s own words (database disk image is malformed)</extracomment>
        <translation>die Datei ist beschädigt (%1); &apos;sorvanectl history --check&apos; zeigt, wo</translation>
    </message>
    <message>
        <source>history %1 not opened: %2</source>
        <extracomment>%1 is the history file&apos;s path, %2 why it could not be opened</extracomment>
        <translation>Verlauf %1 nicht geöffnet: %2</translation>
    </message>
    <message>
        <source>history %1 not read: %2</source>
        <extracomment>%1 is the history file&apos;s path, %2 why its rows could not be read</extracomment>
        <translation>Verlauf %1 nicht gelesen: %2</translation>
    </message>
    <message>
        <source>history %1 not read whole: %2</source>
        <extracomment>%1 is the history file&apos;s path, %2 why a read stopped before the last row</extracomment>
        <translation>Verlauf %1 nicht vollständig gelesen: %2</translation>
    </message>
    <message>
        <source>history %1 not written: %2</source>
        <extracomment>%1 is the history file&apos;s path, %2 why nothing went into it</extracomment>
        <translation>Verlauf %1 nicht geschrieben: %2</translation>
    </message>
    <message>
        <source>history %1 not used: %2</source>
        <extracomment>%1 is the history file&apos;s path, %2 why it is no history this program can use</extracomment>
        <translation>Verlauf %1 nicht verwendet: %2</translation>
    </message>
    <message>
        <source>history %1 not prepared: %2</source>
        <extracomment>%1 is the history file&apos;s path, %2 why its tables could not be made or brought up to date</extracomment>
        <translation>Verlauf %1 nicht vorbereitet: %2</translation>
    </message>
    <message>
        <source>%1, left as it is</source>
        <extracomment>%1 is why the history file could not be used; the file is not touched</extracomment>
        <translation>%1, unverändert belassen</translation>
    </message>
    <message>
        <source>no file named</source>
        <translation>keine Datei angegeben</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <source>it is read-only here</source>
        <translation>die Datei ist hier schreibgeschützt</translation>
    </message>
    <message>
        <source>cannot make the folder %1</source>
        <translation>der Ordner %1 lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver is missing</source>
        <translation>der SQLite-Treiber von Qt fehlt</translation>
    </message>
    <message>
        <source>the disk is full (%1)</source>
        <extracomment>%1 is what SQLite or the file system said</extracomment>
        <translation>der Datenträger ist voll (%1)</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>its WAL cannot be read here, nor copied to read it (%1)</source>
        <extracomment>The WAL is SQLite&apos;s write-ahead log beside the file; %1 is why</extracomment>
        <translation>ihr WAL lässt sich hier weder lesen noch zum Lesen kopieren (%1)</translation>
    </message>
    <message>
        <source>not a database</source>
        <translation>keine Datenbank</translation>
    </message>
    <message>
        <source>the file is damaged (%1)</source>
        <extracomment>%1 is SQLite&apos;s own words (database disk image is malformed)</extracomment>
        <translation>die Datei ist beschädigt (%1)</translation>
    </message>
    <message>
        <source>written by a newer version (schema %1)</source>
        <translation>von einer neueren Version geschrieben (Schema %1)</translation>
    </message>
    <message>
        <source>it is empty, and read-only</source>
        <translation>die Datei ist leer und schreibgeschützt</translation>
    </message>
    <message>
        <source>an older version&apos;s, read-only</source>
        <extracomment>The file is a history of an older version of this program</extracomment>
        <translation>die Datei einer älteren Version, schreibgeschützt</translation>
    </message>
    <message>
        <source>changed by another program meanwhile</source>
        <translation>inzwischen von einem anderen Programm geändert</translation>
    </message>
    <message>
        <source>the box has no number</source>
        <translation>die Box hat keine Nummer</translation>
    </message>
    <message>
        <source>%1 is not set</source>
        <extracomment>%1 is an environment variable (HOME)</extracomment>
        <translation>%1 ist nicht gesetzt</translation>
    </message>
    <message>
        <source>%1 (%2) is not an absolute path</source>
        <extracomment>%1 is an environment variable (HOME), %2 its value</extracomment>
        <translation>%1 (%2) ist kein absoluter Pfad</translation>
    </message>
    <message>
        <source>%1 (%2) is not a folder</source>
        <extracomment>%1 is an environment variable (HOME), %2 its value</extracomment>
        <translation>%1 (%2) ist kein Ordner</translation>
    </message>
    <message>
        <source>%1, and %2</source>
        <extracomment>Two reasons why there is no folder for the history, one after the other</extracomment>
        <translation>%1, und %2</translation>
    </message>
    <message>
        <source>history %1 was damaged: moved to %2, a new one begun</source>
        <extracomment>%1 is the history file&apos;s path, %2 where the damaged file now is</extracomment>
        <translation>Verlauf %1 war beschädigt: nach %2 verschoben, ein neuer begonnen</translation>
    </message>
    <message>
        <source>history %1 was not a database: moved to %2, a new one begun</source>
        <extracomment>%1 is the history file&apos;s path, %2 where the file now is</extracomment>
        <translation>Verlauf %1 war keine Datenbank: nach %2 verschoben, ein neuer begonnen</translation>
    </message>
</context>
<context>
    <name>HistoryReader</name>
    <message>
        <source>The history %1 could not be read whole: %2.</source>
        <translation>Der Verlauf %1 konnte nicht vollständig gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The history %1 is gone.</source>
        <translation>Der Verlauf %1 ist nicht mehr da.</translation>
    </message>
    <message>
        <source>The history %1 cannot be opened: %2.</source>
        <translation>Der Verlauf %1 lässt sich nicht öffnen: %2.</translation>
    </message>
</context>
<context>
    <name>HistoryRecorder</name>
    <message>
        <source>not known: the history was damaged and moved to %1</source>
        <translation>nicht bekannt: der Verlauf war beschädigt und wurde nach %1 verschoben</translation>
    </message>
</context>
<context>
    <name>HistoryTableModel</name>
    <message>
        <source>Time (local)</source>
        <translation>Zeit (lokal)</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Box said (UTC)</source>
        <translation>Box meldete (UTC)</translation>
    </message>
    <message>
        <source>Written</source>
        <translation>Geschrieben</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Versatz</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Sprung</translation>
    </message>
    <message>
        <source>PC clock</source>
        <translation>PC-Uhr</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>When the exchange began, in the PC&apos;s local time with its zone</source>
        <translation>Wann der Austausch begann, in der Ortszeit des PCs mit ihrer Zone</translation>
    </message>
    <message>
        <source>The program that talked to the box</source>
        <translation>Das Programm, das mit der Box sprach</translation>
    </message>
    <message>
        <source>The user it ran as</source>
        <translation>Der Benutzer, unter dem es lief</translation>
    </message>
    <message>
        <source>The port it used</source>
        <translation>Die Schnittstelle, die es nutzte</translation>
    </message>
    <message>
        <source>read, write or check</source>
        <translation>Lesen, Schreiben oder Prüfen</translation>
    </message>
    <message>
        <source>What came of it</source>
        <translation>Was dabei herauskam</translation>
    </message>
    <message>
        <source>The box&apos;s date and time (UTC), clock mode and interval</source>
        <translation>Datum und Zeit der Box (UTC), Uhrmodus und Intervall</translation>
    </message>
    <message>
        <source>What a write sent (UTC) and whether the read-back found it</source>
        <translation>Was ein Schreiben sandte (UTC) und ob das Rücklesen es fand</translation>
    </message>
    <message>
        <source>A check&apos;s offset of the box&apos;s clock from the PC clock, with its uncertainty</source>
        <translation>Der Versatz der Box-Uhr zur PC-Uhr bei einer Prüfung, mit seiner Unsicherheit</translation>
    </message>
    <message>
        <source>The jump of a check that left the drift line</source>
        <translation>Der Sprung einer Prüfung, die die Driftlinie verließ</translation>
    </message>
    <message>
        <source>The PC clock&apos;s state at the time</source>
        <translation>Der Zustand der PC-Uhr zu der Zeit</translation>
    </message>
    <message>
        <source>Why, for an outcome other than answered</source>
        <translation>Warum, bei einem anderen Ergebnis als beantwortet</translation>
    </message>
    <message>
        <source>read</source>
        <comment>kind of exchange</comment>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>write</source>
        <comment>kind of exchange</comment>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>check</source>
        <comment>kind of exchange</comment>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>answered</source>
        <comment>outcome of an exchange</comment>
        <translation>beantwortet</translation>
    </message>
    <message>
        <source>no reply</source>
        <comment>outcome of an exchange</comment>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>broken reply</source>
        <comment>outcome of an exchange</comment>
        <translation>fehlerhafte Antwort</translation>
    </message>
    <message>
        <source>did not open</source>
        <comment>outcome of an exchange</comment>
        <translation>nicht geöffnet</translation>
    </message>
    <message>
        <source>synchronised</source>
        <comment>state of the PC clock</comment>
        <translation>synchronisiert</translation>
    </message>
    <message>
        <source>not synchronised</source>
        <comment>state of the PC clock</comment>
        <translation>nicht synchronisiert</translation>
    </message>
    <message>
        <source>unknown</source>
        <comment>state of the PC clock</comment>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Sorvane history</source>
        <translation>Sorvane-Verlauf</translation>
    </message>
    <message>
        <source>Span</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Zeigen:</translation>
    </message>
    <message>
        <source>Drift</source>
        <translation>Drift</translation>
    </message>
    <message>
        <source>Offset over time</source>
        <translation>Versatz über die Zeit</translation>
    </message>
    <message>
        <source>Off the chart</source>
        <translation>Außerhalb des Diagramms</translation>
    </message>
    <message>
        <source>Exchanges</source>
        <translation>Austausche</translation>
    </message>
    <message>
        <source>Sorvane history: %1</source>
        <translation>Sorvane-Verlauf: %1</translation>
    </message>
    <message numerus="yes">
        <source>Drift since the last step: %1, from %n checks</source>
        <translation>
            <numerusform>Drift seit dem letzten Sprung: %1, aus %n Prüfung</numerusform>
            <numerusform>Drift seit dem letzten Sprung: %1, aus %n Prüfungen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Drift since the last write: %1, from %n checks</source>
        <translation>
            <numerusform>Drift seit dem letzten Schreiben: %1, aus %n Prüfung</numerusform>
            <numerusform>Drift seit dem letzten Schreiben: %1, aus %n Prüfungen</numerusform>
        </translation>
    </message>
    <message>
        <source>Drift: %1</source>
        <translation>Drift: %1</translation>
    </message>
    <message>
        <source>%1. Last written %2.</source>
        <translation>%1. Zuletzt geschrieben %2.</translation>
    </message>
    <message>
        <source>%1. No write on record.</source>
        <translation>%1. Kein Schreiben verzeichnet.</translation>
    </message>
    <message>
        <source>%1 The table ends early: %2</source>
        <translation>%1 Die Tabelle endet vorzeitig: %2</translation>
    </message>
    <message>
        <source>Offset of the box&apos;s clock from the PC clock</source>
        <translation>Versatz der Box-Uhr zur PC-Uhr</translation>
    </message>
    <message>
        <source>checks, with their uncertainty</source>
        <translation>Prüfungen, mit ihrer Unsicherheit</translation>
    </message>
    <message>
        <source>steps</source>
        <translation>Sprünge</translation>
    </message>
    <message>
        <source>writes</source>
        <translation>Schreibvorgänge</translation>
    </message>
    <message>
        <source>drift line</source>
        <translation>Driftlinie</translation>
    </message>
    <message>
        <source>next set due</source>
        <translation>nächstes Stellen fällig</translation>
    </message>
    <message>
        <source>local time (%1)</source>
        <translation>Ortszeit (%1)</translation>
    </message>
    <message>
        <source>dd MMM HH:mm</source>
        <comment>the chart&apos;s time axis over more than a day</comment>
        <translation>dd.MM. HH:mm</translation>
    </message>
    <message>
        <source>offset (ms)</source>
        <translation>Versatz (ms)</translation>
    </message>
    <message>
        <source>off the chart (listed below)</source>
        <translation>außerhalb des Diagramms (unten aufgeführt)</translation>
    </message>
</context>
<context>
    <name>OffsetChart</name>
    <message>
        <source>%1 ms at %2</source>
        <translation>%1 ms um %2</translation>
    </message>
    <message numerus="yes">
        <source>%1; and %n more</source>
        <translation>
            <numerusform>%1; und %n weitere</numerusform>
            <numerusform>%1; und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>1 check lies off the chart, drawn at its edge: %1</source>
        <translation>1 Prüfung liegt außerhalb des Diagramms, an seinem Rand gezeichnet: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n checks lie off the chart, drawn at its edge: %1</source>
        <translation>
            <numerusform>%n Prüfung liegt außerhalb des Diagramms, an seinem Rand gezeichnet: %1</numerusform>
            <numerusform>%n Prüfungen liegen außerhalb des Diagramms, an seinem Rand gezeichnet: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message numerus="yes">
        <source>%n checks; each mark is the mean of those within %1, its bar from the lowest to the highest of their bounds</source>
        <translation>
            <numerusform>%n Prüfung; jede Marke ist das Mittel derer innerhalb von %1, ihr Balken reicht von der niedrigsten bis zur höchsten ihrer Grenzen</numerusform>
            <numerusform>%n Prüfungen; jede Marke ist das Mittel derer innerhalb von %1, ihr Balken reicht von der niedrigsten bis zur höchsten ihrer Grenzen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Protocol</name>
    <message>
        <source>the device took no more bytes</source>
        <translation>das Gerät nahm keine Bytes mehr an</translation>
    </message>
    <message>
        <source>time %1 instead of %2</source>
        <translation>Zeit %1 statt %2</translation>
    </message>
    <message>
        <source>mode %1 instead of %2</source>
        <translation>Modus %1 statt %2</translation>
    </message>
    <message>
        <source>interval %1 instead of %2</source>
        <translation>Intervall %1 statt %2</translation>
    </message>
    <message>
        <source>no usable reply to the time and parameter queries</source>
        <translation>keine brauchbare Antwort auf die Zeit- und die Parameterabfrage</translation>
    </message>
    <message>
        <source>no usable reply to the time query</source>
        <translation>keine brauchbare Antwort auf die Zeitabfrage</translation>
    </message>
    <message>
        <source>no usable reply to the parameter query</source>
        <translation>keine brauchbare Antwort auf die Parameterabfrage</translation>
    </message>
    <message>
        <source>the box did not answer</source>
        <translation>die Box antwortete nicht</translation>
    </message>
    <message>
        <source>the box&apos;s clock stands still</source>
        <translation>die Uhr der Box steht</translation>
    </message>
    <message>
        <source>stopped answering during the check (%1 of %2 answered)</source>
        <translation>antwortete während der Prüfung nicht mehr (%1 von %2 beantwortet)</translation>
    </message>
    <message>
        <source>offset too uncertain: not confirmed at a later second of the box&apos;s clock (the PC was too busy to send on time)</source>
        <translation>Abweichung zu unsicher: in einer späteren Sekunde der Box-Uhr nicht bestätigt (der PC war zu beschäftigt, um rechtzeitig zu senden)</translation>
    </message>
    <message>
        <source>offset too uncertain: not confirmed at a later second of the box&apos;s clock</source>
        <translation>Abweichung zu unsicher: in einer späteren Sekunde der Box-Uhr nicht bestätigt</translation>
    </message>
    <message>
        <source>Clock Mode : GPS Mode </source>
        <translation>Uhrmodus : GPS-Modus </translation>
    </message>
    <message>
        <source>Clock Mode : Date Time Mode</source>
        <translation>Uhrmodus : Datum-Zeit-Modus</translation>
    </message>
    <message>
        <source>Sync Interval : %1</source>
        <translation>Sync-Intervall : %1</translation>
    </message>
    <message>
        <source>not framed by STX and ETX</source>
        <translation>nicht von STX und ETX umschlossen</translation>
    </message>
    <message>
        <source>clock mode neither 1 nor 2</source>
        <translation>Uhrmodus weder 1 noch 2</translation>
    </message>
    <message>
        <source>interval not four digits</source>
        <translation>Intervall nicht vierstellig</translation>
    </message>
    <message>
        <source>interval %1 outside %2 to %3 minutes</source>
        <translation>Intervall %1 außerhalb von %2 bis %3 Minuten</translation>
    </message>
    <message>
        <source>The interval must be 1 to 1440 minutes, not %1.</source>
        <translation>Das Intervall muss 1 bis 1440 Minuten betragen, nicht %1.</translation>
    </message>
    <message numerus="yes">
        <source>the box answers late: %n of its replies came after the %1 ms a query waits for one, and were not taken</source>
        <translation>
            <numerusform>die Box antwortet zu spät: %n ihrer Antworten kam nach den %1 ms, die eine Abfrage auf eine wartet, und wurde nicht genommen</numerusform>
            <numerusform>die Box antwortet zu spät: %n ihrer Antworten kamen nach den %1 ms, die eine Abfrage auf eine wartet, und wurden nicht genommen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Serial</name>
    <message>
        <source>%1 belongs to the group %2, which this session has, but its mode %3 does not let the group read and write it.</source>
        <translation>%1 gehört der Gruppe %2, die diese Sitzung hat, aber sein Modus %3 lässt die Gruppe nicht lesen und schreiben.</translation>
    </message>
    <message>
        <source>%1 (owner %2, group %3, mode %4) lets no group you could join read and write it. Only an administrator can grant access, for example with a udev rule that gives it to the group dialout.</source>
        <translation>%1 (Besitzer %2, Gruppe %3, Modus %4) lässt keine Gruppe, der Sie beitreten könnten, lesen und schreiben. Nur ein Administrator kann Zugriff gewähren, etwa mit einer udev-Regel, die es der Gruppe dialout gibt.</translation>
    </message>
    <message>
        <source>%1 belongs to the group %2. %3 is in that group, but this login session started before %3 joined it: log out and in again.</source>
        <translation>%1 gehört der Gruppe %2. %3 ist in dieser Gruppe, aber diese Anmeldesitzung begann, bevor %3 beitrat: ab- und wieder anmelden.</translation>
    </message>
    <message>
        <source>%1 belongs to the group %2, and %3 is not in it. Add %3 to it with &quot;sudo usermod -aG %2 %3&quot;, then log out and in again.</source>
        <translation>%1 gehört der Gruppe %2, und %3 ist nicht darin. Fügen Sie %3 mit „sudo usermod -aG %2 %3“ hinzu, dann ab- und wieder anmelden.</translation>
    </message>
    <message>
        <source>a program</source>
        <translation>ein Programm</translation>
    </message>
    <message>
        <source>%1 (process %2)</source>
        <translation>%1 (Prozess %2)</translation>
    </message>
    <message>
        <source>busy: held by another program</source>
        <translation>belegt: von einem anderen Programm gehalten</translation>
    </message>
    <message>
        <source>busy: held by %1</source>
        <translation>belegt: gehalten von %1</translation>
    </message>
    <message>
        <source>the settings file</source>
        <translation>der Einstellungsdatei</translation>
    </message>
    <message>
        <source>%1 has no device. Map it to one in the [Devices] section of %2.</source>
        <translation>%1 hat kein Gerät. Ordnen Sie ihm im Abschnitt [Devices] von %2 eines zu.</translation>
    </message>
    <message>
        <source>The device %1 does not exist: the adapter may be unplugged.</source>
        <translation>Das Gerät %1 existiert nicht: Der Adapter ist vielleicht abgezogen.</translation>
    </message>
    <message>
        <source>The device %1 does not exist: the adapter may be unplugged, or %2 may need an entry in the [Devices] section of %3.</source>
        <translation>Das Gerät %1 existiert nicht: Der Adapter ist vielleicht abgezogen, oder %2 braucht einen Eintrag im Abschnitt [Devices] von %3.</translation>
    </message>
    <message>
        <source>Close it, or choose another port</source>
        <translation>Schließen Sie es oder wählen Sie eine andere Schnittstelle</translation>
    </message>
    <message>
        <source> (the system said: %1)</source>
        <translation> (das System meldete: %1)</translation>
    </message>
    <message>
        <source>The device refused %1: %2</source>
        <translation>Das Gerät lehnte %1 ab: %2</translation>
    </message>
    <message>
        <source>No device is mapped to this port</source>
        <translation>Dieser Schnittstelle ist kein Gerät zugeordnet</translation>
    </message>
    <message>
        <source>the baud rate</source>
        <translation>die Baudrate</translation>
    </message>
    <message>
        <source>the data bits</source>
        <translation>die Datenbits</translation>
    </message>
    <message>
        <source>the parity</source>
        <translation>die Parität</translation>
    </message>
    <message>
        <source>the stop bits</source>
        <translation>die Stoppbits</translation>
    </message>
    <message>
        <source>no flow control</source>
        <translation>keine Flusssteuerung</translation>
    </message>
    <message>
        <source>the device %1 went away (the adapter was unplugged or lost power)</source>
        <translation>das Gerät %1 ist verschwunden (der Adapter wurde abgezogen oder verlor den Strom)</translation>
    </message>
    <message>
        <source>Windows refused %1 to this user: ask an administrator to check the port&apos;s driver and its permissions in the Device Manager.</source>
        <translation>Windows verweigert diesem Benutzer %1: Bitten Sie einen Administrator, den Treiber des Anschlusses und seine Berechtigungen im Geräte-Manager zu prüfen.</translation>
    </message>
    <message>
        <source>system error %1</source>
        <translation>Systemfehler %1</translation>
    </message>
    <message>
        <source>%1 is no serial port: %2</source>
        <translation>%1 ist keine serielle Schnittstelle: %2</translation>
    </message>
    <message>
        <source>The device refused the line settings: %1</source>
        <translation>Das Gerät hat die Leitungseinstellungen abgelehnt: %1</translation>
    </message>
    <message>
        <source>The device refused the time-outs: %1</source>
        <translation>Das Gerät hat die Zeitgrenzen abgelehnt: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>must be a whole number of days from %1 to %2, not &quot;%3&quot;</source>
        <translation>muss eine ganze Zahl von Tagen von %1 bis %2 sein, nicht „%3“</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>lässt sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>is larger than %1 bytes</source>
        <translation>ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>is not a text file</source>
        <translation>ist keine Textdatei</translation>
    </message>
    <message>
        <source>line %1 &quot;%2&quot; is no entry (key=value) and is not used</source>
        <translation>Zeile %1 „%2“ ist kein Eintrag (Schlüssel=Wert) und wird nicht verwendet</translation>
    </message>
    <message>
        <source>line %1 &quot;%2&quot; has no closing &quot;]&quot;</source>
        <translation>Zeile %1 „%2“ hat keine schließende „]“</translation>
    </message>
    <message>
        <source>line %1 &quot;%2&quot; has no closing &quot;]&quot;, so the entries below it (%3) are not used</source>
        <translation>Zeile %1 „%2“ hat keine schließende „]“, daher werden die Einträge darunter (%3) nicht verwendet</translation>
    </message>
    <message>
        <source>is read-only</source>
        <translation>ist schreibgeschützt</translation>
    </message>
    <message>
        <source>would grow larger than %1 bytes</source>
        <translation>würde größer als %1 Bytes werden</translation>
    </message>
    <message>
        <source>cannot be written: %1</source>
        <translation>lässt sich nicht schreiben: %1</translation>
    </message>
    <message>
        <source>The settings file %1. It is left as it is, and the chosen port will not be saved.</source>
        <translation>Die Einstellungsdatei %1. Sie bleibt, wie sie ist, und die gewählte Schnittstelle wird nicht gespeichert.</translation>
    </message>
    <message>
        <source>The settings file %1. The history folds none of its rows until it is set right.</source>
        <translation>Die Einstellungsdatei %1. Der Verlauf fasst keine seiner Zeilen zusammen, bis dies richtiggestellt ist.</translation>
    </message>
    <message>
        <source>The settings file has lines that cannot be used; they are kept as they are: %1.</source>
        <translation>Die Einstellungsdatei hat Zeilen, die sich nicht verwenden lassen; sie bleiben, wie sie sind: %1.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Com Port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Comport :</source>
        <translation>Schnittstelle :</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>&amp;Scan</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Einrichtung</translation>
    </message>
    <message>
        <source>Sorvane box</source>
        <translation>Sorvane-Box</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>&amp;Read</source>
        <translation>&amp;Lesen</translation>
    </message>
    <message>
        <source>Read UTC time from Sorvane</source>
        <translation>UTC-Zeit aus der Sorvane lesen</translation>
    </message>
    <message>
        <source>Box date</source>
        <translation>Datum der Box</translation>
    </message>
    <message>
        <source>Box time</source>
        <translation>Zeit der Box</translation>
    </message>
    <message>
        <source>Clock Mode :</source>
        <translation>Uhrmodus :</translation>
    </message>
    <message>
        <source>Sync Interval :</source>
        <translation>Sync-Intervall :</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>UTC Time</source>
        <translation>UTC-Zeit</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>&amp;Write</source>
        <translation>&amp;Schreiben</translation>
    </message>
    <message>
        <source>Write UTC Time to Sorvane</source>
        <translation>UTC-Zeit in die Sorvane schreiben</translation>
    </message>
    <message>
        <source>Date (d/m/y) :</source>
        <translation>Datum (T/M/J) :</translation>
    </message>
    <message>
        <source>Time (h:m:s) :</source>
        <translation>Zeit (h:m:s) :</translation>
    </message>
    <message>
        <source>UTC time</source>
        <translation>UTC-Zeit</translation>
    </message>
    <message>
        <source>UTC date</source>
        <translation>UTC-Datum</translation>
    </message>
    <message>
        <source>Clock mode</source>
        <translation>Uhrmodus</translation>
    </message>
    <message>
        <source>Date / Time</source>
        <translation>Datum / Zeit</translation>
    </message>
    <message>
        <source>Clock Mode</source>
        <translation>Uhrmodus</translation>
    </message>
    <message>
        <source>Interval (minutes)</source>
        <translation>Intervall (Minuten)</translation>
    </message>
    <message>
        <source>Current Local Time</source>
        <translation>Aktuelle Ortszeit</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Hilfetext</translation>
    </message>
    <message>
        <source>Sorvane Ver 1.0
------------------------------
1. Comport
    - Press the Scan button to scan available comport.
    - Select the comport that connected to the Sorvane.
2. Current Local Time
    - Show the Current Time of Your Computer
3. Setup / UTC Date/Time
    - UTC Time, Base on the Computer Time
    - Sync : Display of UTC time synchronize to Computer Time
    - Stop : Display of UTC time stop, User can edit the date &amp; time.
    - Clock Mode: 
         &gt;GPS   -   GPS NMEA Format.  
         &gt;Date/Time   -  Generic Date Time format. (Not for old Pellion)
    - Interval of clock transmission : from 1 min to 24Hours
    - Write : Update parameters to Sorvane.
4. Sorvane
    - Read : Read Parameters from Sorvane.
           &gt; to check parameter in the Sorvane
    - Repeat : Send read signal every second.
           &gt; Time return may have 1 second lagging  
5. Connection
    RJ12 -IN   : Connected to RS485 Source, e.g. Computer
    RJ12-OUT : Connect to Pellion.
    DC Jack : +5V(Center Positive), Reserved for Standalone FirmWare 
Upgrade.
6. RJ12 Pin Assignment
    - Pin 1. N.C.  
    - Pin 2. GND
    - Pin 3. D+
    - Pin 4. D-
    - Pin 5. N.C.
    - Pin 6. +5V  
    ** Only connect D+/D- for the IN  port.
   </source>
        <translation>Sorvane Ver 1.0
------------------------------
1. Schnittstelle
    - Suchen drücken, um die verfügbaren Schnittstellen zu finden.
    - Die Schnittstelle wählen, an der die Sorvane angeschlossen ist.
2. Aktuelle Ortszeit
    - Zeigt die aktuelle Uhrzeit Ihres Computers
3. Einrichtung / UTC-Datum/-Zeit
    - UTC-Zeit, aus der Uhrzeit des Computers
    - Sync : Die UTC-Anzeige folgt der Uhrzeit des Computers
    - Stopp : Die UTC-Anzeige steht, Datum &amp; Zeit sind von Hand änderbar.
    - Uhrmodus: 
         &gt;GPS   -   GPS-NMEA-Format.  
         &gt;Datum/Zeit   -  Allg. Datum-Zeit-Format. (Nicht für alte Pellion)
    - Abstand der Zeitaussendung : von 1 Min. bis 24 Stunden
    - Schreiben : Überträgt die Parameter zur Sorvane.
4. Sorvane
    - Lesen : Liest die Parameter aus der Sorvane.
           &gt; um die Parameter in der Sorvane zu prüfen
    - Wiederholen : Sendet jede Sekunde eine Leseanfrage.
           &gt; Die zurückgegebene Zeit kann 1 Sekunde nachgehen  
5. Anschluss
    RJ12 -IN   : Verbunden mit der RS485-Quelle, z. B. Computer
    RJ12-OUT : Anschluss zur Pellion.
    DC-Buchse : +5V (Mitte Plus), reserviert für eigenständiges Firmware-
Update.
6. RJ12-Pinbelegung
    - Pin 1. N.C.  
    - Pin 2. GND
    - Pin 3. D+
    - Pin 4. D-
    - Pin 5. N.C.
    - Pin 6. +5V  
    ** Am IN-Anschluss nur D+/D- verbinden.
   </translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Show the chosen box&apos;s offsets, writes and drift over time</source>
        <translation>Versatz, Schreibvorgänge und Drift der gewählten Box über die Zeit zeigen</translation>
    </message>
    <message>
        <source>The chosen box&apos;s offsets, writes and drift over time</source>
        <translation>Versatz, Schreibvorgänge und Drift der gewählten Box über die Zeit</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>&amp;Verlauf</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Measure how far the Sorvane&apos;s clock is from UTC</source>
        <translation>Messen, wie weit die Uhr der Sorvane von UTC abweicht</translation>
    </message>
    <message>
        <source>Measure how far the Sorvane&apos;s clock is from UTC, to the millisecond</source>
        <translation>Messen, wie weit die Uhr der Sorvane von UTC abweicht, auf die Millisekunde</translation>
    </message>
    <message>
        <source>&amp;Check</source>
        <translation>&amp;Prüfen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Open Help</source>
        <translation>Hilfe öffnen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>The chosen port could not be saved: %1.</source>
        <translation>Die gewählte Schnittstelle konnte nicht gespeichert werden: %1.</translation>
    </message>
    <message>
        <source>Close Help</source>
        <translation>Hilfe schließen</translation>
    </message>
    <message>
        <source>Checking the box&apos;s clock on %1…</source>
        <translation>Prüfe die Uhr der Box an %1 …</translation>
    </message>
    <message>
        <source>Check of %1 at %2: %3</source>
        <translation>Prüfung von %1 um %2: %3</translation>
    </message>
    <message>
        <source>Broken reply from the box on %1 at %2; its clock was not measured</source>
        <translation>Fehlerhafte Antwort der Box an %1 um %2; ihre Uhr wurde nicht gemessen</translation>
    </message>
    <message>
        <source>No reply from the box on %1 at %2; its clock was not measured</source>
        <translation>Keine Antwort der Box an %1 um %2; ihre Uhr wurde nicht gemessen</translation>
    </message>
    <message>
        <source>The box&apos;s clock on %1 moved during the check at %2; check again</source>
        <translation>Die Uhr der Box an %1 sprang während der Prüfung um %2; erneut prüfen</translation>
    </message>
    <message>
        <source>Box clock %1 ms ±%2 ms from UTC (PC clock ±%3)</source>
        <translation>Box-Uhr %1 ms ±%2 ms zu UTC (PC-Uhr ±%3)</translation>
    </message>
    <message>
        <source>Box clock %1 ms ±%2 ms from the PC clock (not synchronised)</source>
        <translation>Box-Uhr %1 ms ±%2 ms zur PC-Uhr (nicht synchronisiert)</translation>
    </message>
    <message>
        <source>%1, drift %2</source>
        <translation>%1, Drift %2</translation>
    </message>
    <message>
        <source>%1; not kept: %2</source>
        <translation>%1; nicht gespeichert: %2</translation>
    </message>
    <message>
        <source>%1 is there but you may not open it</source>
        <translation>%1 ist vorhanden, aber Sie dürfen sie nicht öffnen</translation>
    </message>
    <message>
        <source>%1 are there but you may not open them</source>
        <translation>%1 sind vorhanden, aber Sie dürfen sie nicht öffnen</translation>
    </message>
    <message>
        <source>No port is selected. Press Scan and choose the port that the Sorvane is connected to.</source>
        <translation>Keine Schnittstelle gewählt. Drücken Sie Suchen und wählen Sie die Schnittstelle, an der die Sorvane angeschlossen ist.</translation>
    </message>
    <message>
        <source>Device: %1
Reason: %2</source>
        <translation>Gerät: %1
Grund: %2</translation>
    </message>
    <message>
        <source>Open %1 error, Please check!</source>
        <translation>Fehler beim Öffnen von %1, bitte prüfen!</translation>
    </message>
    <message>
        <source>The device %1 is not there: the adapter may be unplugged.</source>
        <translation>Das Gerät %1 ist nicht vorhanden: Der Adapter ist vielleicht abgezogen.</translation>
    </message>
    <message>
        <source>The port is %1.</source>
        <comment>%1: why the port is busy</comment>
        <translation>Die Schnittstelle ist %1.</translation>
    </message>
    <message>
        <source>You may not open %1 (see Details).</source>
        <translation>Sie dürfen %1 nicht öffnen (siehe Details).</translation>
    </message>
    <message>
        <source>The date order of this system is not known, so no date can be sent.</source>
        <translation>Die Datumsreihenfolge dieses Systems ist unbekannt, daher kann kein Datum gesendet werden.</translation>
    </message>
    <message>
        <source>Nothing was written to the Sorvane. %1</source>
        <translation>Es wurde nichts in die Sorvane geschrieben. %1</translation>
    </message>
    <message>
        <source>Nothing was written to the Sorvane: %1 is disconnected (since %2).</source>
        <translation>Es wurde nichts in die Sorvane geschrieben: %1 ist getrennt (seit %2).</translation>
    </message>
    <message>
        <source>The PC clock is not synchronised to a time server (maximum error %1). Write its time to the Sorvane anyway?</source>
        <translation>Die PC-Uhr ist nicht mit einem Zeitserver synchronisiert (größter Fehler %1). Ihre Zeit trotzdem in die Sorvane schreiben?</translation>
    </message>
    <message>
        <source>The Write did not reach the Sorvane: %1.</source>
        <translation>Das Schreiben erreichte die Sorvane nicht: %1.</translation>
    </message>
    <message>
        <source>Device: %1</source>
        <translation>Gerät: %1</translation>
    </message>
    <message>
        <source>GPS</source>
        <translation>GPS</translation>
    </message>
    <message>
        <source>Date/Time</source>
        <translation>Datum/Zeit</translation>
    </message>
    <message>
        <source>Sent: %1 UTC, %2, %3 min (%4)</source>
        <translation>Gesendet: %1 UTC, %2, %3 min (%4)</translation>
    </message>
    <message>
        <source>Box on %1 did not take the setting</source>
        <translation>Box an %1 hat die Einstellung nicht übernommen</translation>
    </message>
    <message>
        <source>The Sorvane did not take the setting: %1.</source>
        <translation>Die Sorvane hat die Einstellung nicht übernommen: %1.</translation>
    </message>
    <message>
        <source>Box on %1: the setting could not be confirmed: %2</source>
        <translation>Box an %1: Die Einstellung konnte nicht bestätigt werden: %2</translation>
    </message>
    <message>
        <source>The Write could not be confirmed: %1.</source>
        <translation>Das Schreiben konnte nicht bestätigt werden: %1.</translation>
    </message>
    <message>
        <source>Box set to %1 UTC, %2, %3 min: confirmed</source>
        <translation>Box gestellt auf %1 UTC, %2, %3 min: bestätigt</translation>
    </message>
    <message>
        <source>%1 %2, at %3; Repeat tries again each second</source>
        <comment>%2: why the port is busy</comment>
        <translation>%1 %2, um %3; Wiederholen versucht es jede Sekunde erneut</translation>
    </message>
    <message>
        <source>%1 could not be opened at %2: %3; Repeat tries again each second</source>
        <translation>%1 ließ sich um %2 nicht öffnen: %3; Wiederholen versucht es jede Sekunde erneut</translation>
    </message>
    <message>
        <source>%1
disconnected since %2</source>
        <translation>%1
getrennt seit %2</translation>
    </message>
    <message>
        <source>no port chosen</source>
        <translation>keine Schnittstelle gewählt</translation>
    </message>
    <message>
        <source>serial %1</source>
        <comment>an adapter&apos;s serial number</comment>
        <translation>Seriennummer %1</translation>
    </message>
    <message>
        <source>no good read yet</source>
        <translation>noch kein gutes Lesen</translation>
    </message>
    <message>
        <source>PC clock not synchronised (maximum error %1)</source>
        <translation>PC-Uhr nicht synchronisiert (größter Fehler %1)</translation>
    </message>
    <message>
        <source>last good read %1 on %2</source>
        <translation>zuletzt gut gelesen %1 an %2</translation>
    </message>
    <message>
        <source>last good read %1</source>
        <translation>zuletzt gut gelesen %1</translation>
    </message>
    <message>
        <source>%1 disconnected since %2</source>
        <translation>%1 getrennt seit %2</translation>
    </message>
    <message>
        <source>About %1: %2</source>
        <translation>Zu %1: %2</translation>
    </message>
    <message>
        <source>Read %1 at %2</source>
        <translation>%1 gelesen um %2</translation>
    </message>
    <message>
        <source>Broken reply from the box on %1 at %2; %3</source>
        <translation>Fehlerhafte Antwort der Box an %1 um %2; %3</translation>
    </message>
    <message>
        <source>No reply from the box on %1 at %2; %3</source>
        <translation>Keine Antwort der Box an %1 um %2; %3</translation>
    </message>
    <message>
        <source>cancelled before its second</source>
        <translation>vor seiner Sekunde abgebrochen</translation>
    </message>
    <message>
        <source>the frame did not reach the box: %1</source>
        <translation>der Rahmen erreichte die Box nicht: %1</translation>
    </message>
    <message>
        <source>the setting could not be confirmed: %1</source>
        <translation>die Einstellung konnte nicht bestätigt werden: %1</translation>
    </message>
    <message>
        <source>the box did not take the setting: %1</source>
        <translation>die Box hat die Einstellung nicht übernommen: %1</translation>
    </message>
</context>
<context>
    <name>Timekeeping</name>
    <message>
        <source>the history could not be read</source>
        <translation>der Verlauf konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the box&apos;s clock stepped by %1 ms between %2 and %3: set elsewhere, or resynchronised to GPS</source>
        <translation>die Uhr der Box sprang zwischen %2 und %3 um %1 ms: anderswo gestellt oder neu mit GPS synchronisiert</translation>
    </message>
    <message>
        <source>%1 of %2 checks</source>
        <translation>%1 von %2 Prüfungen</translation>
    </message>
    <message>
        <source>%1 of %2 min</source>
        <translation>%1 von %2 min</translation>
    </message>
    <message>
        <source>not enough checks yet (%1)</source>
        <translation>noch nicht genug Prüfungen (%1)</translation>
    </message>
    <message>
        <source>no line</source>
        <translation>keine Linie</translation>
    </message>
    <message>
        <source>%1 ppm ±%2 ppm</source>
        <translation>%1 ppm ±%2 ppm</translation>
    </message>
    <message>
        <source>%1 (%2 s/day)</source>
        <translation>%1 (%2 s/Tag)</translation>
    </message>
    <message>
        <source>drift too small to tell</source>
        <translation>Drift zu klein, um es zu sagen</translation>
    </message>
    <message>
        <source>drift not known yet</source>
        <translation>Drift noch unbekannt</translation>
    </message>
    <message>
        <source>next set due now</source>
        <translation>nächstes Stellen jetzt fällig</translation>
    </message>
    <message>
        <source>next set due in about %1</source>
        <translation>nächstes Stellen fällig in etwa %1</translation>
    </message>
</context>
<context>
    <name>sorvanectl</name>
    <message>
        <source>--port must name a port (COM3) or a device path, not an empty text</source>
        <translation>--port muss eine Schnittstelle (COM3) oder einen Gerätepfad nennen, keinen leeren Text</translation>
    </message>
    <message>
        <source>--port must name a port (COM3) or a device path, not &quot;%1&quot;: it holds a control character</source>
        <translation>--port muss eine Schnittstelle (COM3) oder einen Gerätepfad nennen, nicht „%1“: er enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>--port must name a port (COM3) or a device path, not &quot;%1&quot;: it holds a blank</source>
        <translation>--port muss eine Schnittstelle (COM3) oder einen Gerätepfad nennen, nicht „%1“: er enthält ein Leerzeichen</translation>
    </message>
    <message>
        <source>--history must name a file, not an empty text</source>
        <translation>--history muss eine Datei nennen, keinen leeren Text</translation>
    </message>
    <message>
        <source>--history %1: the folder %2 does not exist</source>
        <translation>--history %1: Der Ordner %2 existiert nicht</translation>
    </message>
    <message>
        <source>time (UTC)</source>
        <translation>Zeit (UTC)</translation>
    </message>
    <message>
        <source>program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>user</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>box</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>box said</source>
        <translation>Box meldete</translation>
    </message>
    <message>
        <source>written</source>
        <translation>geschrieben</translation>
    </message>
    <message>
        <source>offset</source>
        <translation>Versatz</translation>
    </message>
    <message>
        <source>why</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>history: --%1 must be YYYY-MM-DD [HH:MM:SS] in UTC, not &quot;%2&quot;</source>
        <translation>history: --%1 muss YYYY-MM-DD [HH:MM:SS] in UTC sein, nicht „%2“</translation>
    </message>
    <message>
        <source>history: --kind must be read, write or check, not &quot;%1&quot;</source>
        <translation>history: --kind muss read, write oder check sein, nicht „%1“</translation>
    </message>
    <message>
        <source>history: --limit must be a number of rows above 0, not &quot;%1&quot;</source>
        <translation>history: --limit muss eine Zeilenzahl über 0 sein, nicht „%1“</translation>
    </message>
    <message>
        <source>history: --csv, --json and --json-lines exclude each other</source>
        <translation>history: --csv, --json und --json-lines schließen einander aus</translation>
    </message>
    <message>
        <source>history %1: whole (integrity check ok)</source>
        <translation>Verlauf %1: vollständig (Integritätsprüfung ok)</translation>
    </message>
    <message>
        <source>history %1 damaged: %2</source>
        <translation>Verlauf %1 beschädigt: %2</translation>
    </message>
    <message>
        <source>drift of %1: %2</source>
        <translation>Drift von %1: %2</translation>
    </message>
    <message>
        <source>no --port given, and %1 holds no saved port</source>
        <translation>kein --port angegeben, und %1 enthält keine gespeicherte Schnittstelle</translation>
    </message>
    <message>
        <source>the settings file %1</source>
        <translation>die Einstellungsdatei %1</translation>
    </message>
    <message>
        <source>the settings file has lines that cannot be used: %1</source>
        <translation>die Einstellungsdatei hat Zeilen, die sich nicht verwenden lassen: %1</translation>
    </message>
    <message>
        <source>%1 holds each reply up to %2 ms (its latency timer), and low latency could not be set</source>
        <translation>%1 hält jede Antwort bis zu %2 ms (sein Latenz-Timer) zurück, und niedrige Latenz ließ sich nicht setzen</translation>
    </message>
    <message>
        <source>free</source>
        <comment>state of a port</comment>
        <translation>frei</translation>
    </message>
    <message>
        <source>busy</source>
        <comment>state of a port</comment>
        <translation>belegt</translation>
    </message>
    <message>
        <source>no device</source>
        <comment>state of a port</comment>
        <translation>kein Gerät</translation>
    </message>
    <message>
        <source>no permission</source>
        <comment>state of a port</comment>
        <translation>keine Berechtigung</translation>
    </message>
    <message>
        <source>failed</source>
        <comment>state of a port</comment>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>interval</source>
        <translation>Intervall</translation>
    </message>
    <message>
        <source>write: --mode must be gps or datetime, not &quot;%1&quot;</source>
        <translation>write: --mode muss gps oder datetime sein, nicht „%1“</translation>
    </message>
    <message>
        <source>write: --interval must be 1 to 1440 minutes, not &quot;%1&quot;</source>
        <translation>write: --interval muss 1 bis 1440 Minuten sein, nicht „%1“</translation>
    </message>
    <message>
        <source>write: --no-verify reads nothing from the box, so --mode and --interval must be given</source>
        <translation>write: --no-verify liest nichts aus der Box, daher müssen --mode und --interval angegeben sein</translation>
    </message>
    <message>
        <source>write: --at must read like &quot;YYYY-MM-DD HH:MM:SS&quot; (UTC), not &quot;%1&quot;</source>
        <translation>write: --at muss wie „YYYY-MM-DD HH:MM:SS“ (UTC) lauten, nicht „%1“</translation>
    </message>
    <message>
        <source>write: --at must lie in the years 2000 to 2099, not &quot;%1&quot;</source>
        <translation>write: --at muss in den Jahren 2000 bis 2099 liegen, nicht „%1“</translation>
    </message>
    <message>
        <source>wrote %1 UTC, mode %2, interval %3 min (confirmed)</source>
        <translation>%1 UTC geschrieben, Modus %2, Intervall %3 min (bestätigt)</translation>
    </message>
    <message>
        <source>wrote %1 UTC, mode %2, interval %3 min (not read back)</source>
        <translation>%1 UTC geschrieben, Modus %2, Intervall %3 min (nicht zurückgelesen)</translation>
    </message>
    <message>
        <source>nothing written: %1; give --allow-unsynced to write its time anyway, or --at</source>
        <translation>nichts geschrieben: %1; mit --allow-unsynced wird ihre Zeit trotzdem geschrieben, oder --at angeben</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--port NAME] [--settings FILE] [--history FILE] [--keep-raw-days N]
                  [--json] [--trace] COMMAND [options]
  ports     COM1-COM20: name, device, and state (free, busy, no device, no permission)
  read      the box&apos;s date (YYYY-MM-DD), time (HH:MM:SS), clock mode (gps|datetime) and interval in minutes
  write     [--mode gps|datetime] [--interval MIN] [--at &quot;YYYY-MM-DD HH:MM:SS&quot;] [--allow-unsynced] [--no-verify]
  check     [-w MS] [-c MS] [-t S] [--expect-mode gps|datetime] [--expect-interval MIN]
            [--unreachable critical|unknown] [--allow-unsynced] [--textfile DIR]
            [--warn-drift PPM] [--max-offset S] [--all-ports]
  keep      [check&apos;s options] [--min-interval TIME]: a check that sets the box&apos;s clock
            when its offset lies wholly beyond --max-offset (default 0.5 s)
  history   [--port NAME] [--since DATE] [--until DATE] [--limit N] [--kind KIND]
            [--csv|--json-lines] [--check]: every exchange
  help COMMAND, COMMAND --help, -h|--help, -V|--version

NAME is a port name as the window lists it (COM3), mapped through the settings file&apos;s
[Devices] section, or a device path (/dev/ttyUSB0). Without --port, the port that the
window saved. Every exchange goes into the history, $XDG_STATE_HOME/sorvane-setup/
history.sqlite unless --history; there, checks older than --keep-raw-days N days
(8 to 3650; else the settings file&apos;s [History] KeepRawDays, else the history&apos;s own
span, 90 days unless set) are folded into one row a box and hour.
</source>
        <translation>Aufruf: sorvanectl [--port NAME] [--settings DATEI] [--history DATEI] [--keep-raw-days N]
                  [--json] [--trace] BEFEHL [Optionen]
  ports     COM1-COM20: Name, Gerät und Zustand (frei, belegt, kein Gerät, keine Berechtigung)
  read      Datum (YYYY-MM-DD), Zeit (HH:MM:SS), Uhrmodus (gps|datetime) und Intervall der Box in Minuten
  write     [--mode gps|datetime] [--interval MIN] [--at &quot;YYYY-MM-DD HH:MM:SS&quot;] [--allow-unsynced] [--no-verify]
  check     [-w MS] [-c MS] [-t S] [--expect-mode gps|datetime] [--expect-interval MIN]
            [--unreachable critical|unknown] [--allow-unsynced] [--textfile VERZ]
            [--warn-drift PPM] [--max-offset S] [--all-ports]
  keep      [Optionen von check] [--min-interval ZEIT]: eine Prüfung, die die Uhr der Box
            stellt, wenn ihr Versatz ganz jenseits von --max-offset liegt (Vorgabe 0,5 s)
  history   [--port NAME] [--since DATUM] [--until DATUM] [--limit N] [--kind ART]
            [--csv|--json-lines] [--check]: jeder Austausch
  help BEFEHL, BEFEHL --help, -h|--help, -V|--version

NAME ist ein Schnittstellenname, wie ihn das Fenster zeigt (COM3), zugeordnet über den
Abschnitt [Devices] der Einstellungsdatei, oder ein Gerätepfad (/dev/ttyUSB0). Ohne --port
die Schnittstelle, die das Fenster gespeichert hat. Jeder Austausch kommt in den Verlauf,
$XDG_STATE_HOME/sorvane-setup/history.sqlite, sofern nicht --history; dort werden Prüfungen,
die älter als --keep-raw-days N Tage sind (8 bis 3650; sonst [History] KeepRawDays der
Einstellungsdatei, sonst die eigene Spanne des Verlaufs, 90 Tage, wenn nicht gesetzt), zu
einer Zeile je Box und Stunde zusammengefasst.
</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--settings FILE] [--json] ports
Lists COM1-COM20 with each one&apos;s device, its stable name under
/dev/serial/by-id where there is one, and its state: free, busy, no device,
no permission.
</source>
        <translation>Aufruf: sorvanectl [--settings DATEI] [--json] ports
Listet COM1-COM20 mit dem Gerät jeder Schnittstelle, ihrem festen Namen unter
/dev/serial/by-id, wo es einen gibt, und ihrem Zustand: frei, belegt, kein Gerät,
keine Berechtigung.
</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--port NAME] [--json] [--trace] read
Reads the box&apos;s date, time, clock mode and interval.
Exit: 0 read, 1 no reply or a broken reply, 2 the port did not open.
</source>
        <translation>Aufruf: sorvanectl [--port NAME] [--json] [--trace] read
Liest Datum, Zeit, Uhrmodus und Intervall der Box.
Ende: 0 gelesen, 1 keine oder eine fehlerhafte Antwort, 2 die Schnittstelle ging nicht auf.
</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--port NAME] [--json] [--trace] write [--mode gps|datetime]
         [--interval MIN] [--at &quot;YYYY-MM-DD HH:MM:SS&quot; | --at YYYY-MM-DDTHH:MM:SSZ]
         [--allow-unsynced] [--no-verify]
Sets the box on the next whole UTC second (or to --at at once). Reads its
parameters first (what is not given keeps the box&apos;s value) and reads it back
after; --no-verify reads nothing and needs --mode and --interval.
Exit: 0 written and confirmed, 1 nothing written or not taken, 2 no port.
</source>
        <translation>Aufruf: sorvanectl [--port NAME] [--json] [--trace] write [--mode gps|datetime]
         [--interval MIN] [--at &quot;YYYY-MM-DD HH:MM:SS&quot; | --at YYYY-MM-DDTHH:MM:SSZ]
         [--allow-unsynced] [--no-verify]
Stellt die Box zur nächsten vollen UTC-Sekunde (oder sofort auf --at). Liest zuerst
ihre Parameter (was nicht angegeben ist, behält den Wert der Box) und liest sie
danach zurück; --no-verify liest nichts und braucht --mode und --interval.
Ende: 0 geschrieben und bestätigt, 1 nichts geschrieben oder nicht übernommen, 2 keine Schnittstelle.
</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--port NAME] [--json] [--trace] check [-w|--warn MS]
         [-c|--crit MS] [-t|--timeout S] [--expect-mode gps|datetime]
         [--expect-interval MIN] [--unreachable critical|unknown]
         [--allow-unsynced] [--textfile DIR] [--warn-drift PPM] [--all-ports]
Measures the box&apos;s clock against UTC as a monitoring plugin: one status line,
exit 0 OK, 1 WARNING, 2 CRITICAL (no reply, broken reply, device missing,
offset beyond --crit), 3 UNKNOWN. --textfile writes DIR/sorvane-PORT.prom
for node_exporter&apos;s textfile collector. The box&apos;s drift, from its checks
since it was last set; --warn-drift makes a larger one WARNING; when its
offset will reach --max-offset S (default 0.5). Several --port NAME, or
--all-ports (the ports of [Devices]), check those boxes at once: one line,
worst state first, one part a box; with --json an array. -t bounds the whole
check, the history&apos;s part included (default 10 s).
</source>
        <translation>Aufruf: sorvanectl [--port NAME] [--json] [--trace] check [-w|--warn MS]
         [-c|--crit MS] [-t|--timeout S] [--expect-mode gps|datetime]
         [--expect-interval MIN] [--unreachable critical|unknown]
         [--allow-unsynced] [--textfile VERZ] [--warn-drift PPM] [--all-ports]
Misst die Uhr der Box gegen UTC als Monitoring-Plugin: eine Statuszeile,
Ende 0 OK, 1 WARNING, 2 CRITICAL (keine Antwort, fehlerhafte Antwort, Gerät fehlt,
Versatz jenseits von --crit), 3 UNKNOWN. --textfile schreibt VERZ/sorvane-PORT.prom
für den Textfile-Collector von node_exporter. Die Drift der Box, aus ihren Prüfungen
seit dem letzten Stellen; --warn-drift macht eine größere zu WARNING; wann ihr
Versatz --max-offset S erreicht (Vorgabe 0,5). Mehrere --port NAME oder
--all-ports (die Schnittstellen aus [Devices]) prüfen diese Boxen zugleich: eine Zeile,
schlechtester Zustand zuerst, ein Teil je Box; mit --json ein Array. -t begrenzt die
ganze Prüfung, den Teil des Verlaufs eingeschlossen (Vorgabe 10 s).
</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--port NAME] [--json] [--trace] keep [check&apos;s options]
         [--max-offset S] [--min-interval TIME] [--all-ports]
A check that sets the box&apos;s clock on the next whole UTC second, keeping its
mode and interval, when its offset ± uncertainty lies wholly beyond
--max-offset (default 0.5 s), then measures it again. It sets nothing when
the PC clock is not synchronised (unless --allow-unsynced), the uncertainty
is too wide to judge, the box&apos;s clock moved or stood still, a reply was
broken, the box was set less than --min-interval ago (default 1h; 30min,
3600 and 2d also read), or another program holds the port. States and exit
codes as check&apos;s; several --port NAME, or --all-ports, as for check.
</source>
        <translation>Aufruf: sorvanectl [--port NAME] [--json] [--trace] keep [Optionen von check]
         [--max-offset S] [--min-interval ZEIT] [--all-ports]
Eine Prüfung, die die Uhr der Box zur nächsten vollen UTC-Sekunde stellt, Modus und
Intervall behält, wenn ihr Versatz ± Unsicherheit ganz jenseits von
--max-offset liegt (Vorgabe 0,5 s), und danach erneut misst. Sie stellt nichts, wenn
die PC-Uhr nicht synchronisiert ist (außer mit --allow-unsynced), die Unsicherheit
zu groß zum Urteilen ist, die Uhr der Box sprang oder stand, eine Antwort
fehlerhaft war, die Box vor weniger als --min-interval gestellt wurde (Vorgabe 1h; 30min,
3600 und 2d gehen auch) oder ein anderes Programm die Schnittstelle hält. Zustände und
Endecodes wie bei check; mehrere --port NAME oder --all-ports wie bei check.
</translation>
    </message>
    <message>
        <source>usage: sorvanectl [--history FILE] [--json] history [--port NAME]
         [--since &quot;YYYY-MM-DD [HH:MM:SS]&quot;] [--until &quot;YYYY-MM-DD [HH:MM:SS]&quot;]
         [--limit N] [--kind read|write|check] [--csv | --json-lines] [--check]
Every exchange of the window and of sorvanectl that began from --since until
before --until (UTC), oldest first, at most --limit of them, with the drift of
each box checked among them. Rows are printed as they are read: --csv gives
one line a row, --json one object whose rows stream, --json-lines one object
a line and a last one with the boxes. --check runs SQLite&apos;s integrity check
on the file (exit 1 when it is damaged).
</source>
        <translation>Aufruf: sorvanectl [--history DATEI] [--json] history [--port NAME]
         [--since &quot;YYYY-MM-DD [HH:MM:SS]&quot;] [--until &quot;YYYY-MM-DD [HH:MM:SS]&quot;]
         [--limit N] [--kind read|write|check] [--csv | --json-lines] [--check]
Jeder Austausch des Fensters und von sorvanectl, der ab --since bis vor --until (UTC)
begann, älteste zuerst, höchstens --limit davon, mit der Drift jeder darunter
geprüften Box. Zeilen werden ausgegeben, wie sie gelesen werden: --csv gibt eine
Zeile je Eintrag, --json ein Objekt, dessen Zeilen fließen, --json-lines ein Objekt
je Zeile und ein letztes mit den Boxen. --check führt die Integritätsprüfung von
SQLite über die Datei aus (Ende 1, wenn sie beschädigt ist).
</translation>
    </message>
    <message>
        <source>usage error: %1</source>
        <translation>Aufruffehler: %1</translation>
    </message>
    <message>
        <source>check stopped by %1 before it ended: nothing recorded</source>
        <translation>Prüfung durch %1 gestoppt, bevor sie endete: nichts aufgezeichnet</translation>
    </message>
    <message>
        <source>keep stopped by %1 before it ended: nothing recorded</source>
        <translation>keep durch %1 gestoppt, bevor es endete: nichts aufgezeichnet</translation>
    </message>
    <message>
        <source>keep stopped by %1 during the set: the set was finished and recorded first</source>
        <translation>keep während des Stellens durch %1 gestoppt: das Stellen wurde erst beendet und aufgezeichnet</translation>
    </message>
    <message>
        <source>keep stopped by %1 after its check: the check was recorded first</source>
        <translation>keep nach seiner Prüfung durch %1 gestoppt: die Prüfung wurde erst aufgezeichnet</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Fehlender Wert nach &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>kein Befehl angegeben</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>Try &apos;sorvanectl --help&apos;.</source>
        <translation>Siehe &apos;sorvanectl --help&apos;.</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>%1: unexpected &quot;%2&quot;</source>
        <translation>%1: unerwartetes „%2“</translation>
    </message>
    <message>
        <source>the box did not answer the time query</source>
        <translation>die Box beantwortete die Zeitabfrage nicht</translation>
    </message>
    <message>
        <source>the box did not answer the parameter query</source>
        <translation>die Box beantwortete die Parameterabfrage nicht</translation>
    </message>
    <message>
        <source>broken reply to the time query: %1 of %2 bytes: %3</source>
        <translation>fehlerhafte Antwort auf die Zeitabfrage: %1 von %2 Bytes: %3</translation>
    </message>
    <message>
        <source>broken reply to the parameter query: %1 of %2 bytes: %3</source>
        <translation>fehlerhafte Antwort auf die Parameterabfrage: %1 von %2 Bytes: %3</translation>
    </message>
    <message>
        <source>broken reply to the time query: %1</source>
        <translation>fehlerhafte Antwort auf die Zeitabfrage: %1</translation>
    </message>
    <message>
        <source>broken reply to the parameter query: %1 (%2)</source>
        <translation>fehlerhafte Antwort auf die Parameterabfrage: %1 (%2)</translation>
    </message>
    <message>
        <source>broken reply to the parameter query (%1)</source>
        <translation>fehlerhafte Antwort auf die Parameterabfrage (%1)</translation>
    </message>
    <message>
        <source>nothing was written: %1</source>
        <translation>nichts wurde geschrieben: %1</translation>
    </message>
    <message>
        <source>the frame did not reach the box: %1</source>
        <translation>der Rahmen erreichte die Box nicht: %1</translation>
    </message>
    <message>
        <source>the setting could not be confirmed: %1</source>
        <translation>die Einstellung konnte nicht bestätigt werden: %1</translation>
    </message>
    <message>
        <source>the box did not take the setting: %1</source>
        <translation>die Box hat die Einstellung nicht übernommen: %1</translation>
    </message>
    <message>
        <source>--settings must name a file, not an empty text</source>
        <translation>--settings muss eine Datei nennen, keinen leeren Text</translation>
    </message>
    <message>
        <source>the settings file %1 is a link to %2, which does not exist</source>
        <translation>die Einstellungsdatei %1 ist ein Verweis auf das nicht vorhandene Ziel %2</translation>
    </message>
    <message>
        <source>the settings file %1 does not exist</source>
        <translation>die Einstellungsdatei %1 existiert nicht</translation>
    </message>
    <message>
        <source>&quot;%1&quot; holds a control character</source>
        <translation>„%1“ enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>--history %1: it is a folder, not a file</source>
        <translation>--history %1: Das ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>the settings file %1 saves a port that is no port name: %2</source>
        <translation>die Einstellungsdatei %1 speichert als Schnittstelle etwas, das kein Schnittstellenname ist: %2</translation>
    </message>
    <message>
        <source>the settings file %1 maps %2 to a device path that is no path: %3</source>
        <translation>die Einstellungsdatei %1 ordnet %2 einen Gerätepfad zu, der kein Pfad ist: %3</translation>
    </message>
    <message>
        <source>the box answers late: its reply came after the %1 ms the read waits for it, and was not taken (%2)</source>
        <translation>die Box antwortet zu spät: ihre Antwort kam nach den %1 ms, die read auf sie wartet, und wurde nicht angenommen (%2)</translation>
    </message>
    <message>
        <source>write: --at names a day that does not exist: &quot;%1&quot;</source>
        <translation>write: --at nennt einen Tag, den es nicht gibt: „%1“</translation>
    </message>
    <message numerus="yes">
        <source>%1 takes one port, but --port is given %n times (%2): name one, or use check or keep, which do each port given</source>
        <translation>
            <numerusform>%1 nimmt eine Schnittstelle, aber --port ist %n-mal angegeben (%2): eine nennen, oder check bzw. keep verwenden, die jede angegebene Schnittstelle bearbeiten</numerusform>
            <numerusform>%1 nimmt eine Schnittstelle, aber --port ist %n-mal angegeben (%2): eine nennen, oder check bzw. keep verwenden, die jede angegebene Schnittstelle bearbeiten</numerusform>
        </translation>
    </message>
    <message>
        <source>its line could not be read</source>
        <translation>ihre Driftlinie ließ sich nicht lesen</translation>
    </message>
</context>
</TS>
