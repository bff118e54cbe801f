#pragma once
// The MusicXML exporter as the score document's export for save type 3
// (one file per score part). Registered once at start-up.
void RegisterMusicXmlFileFormat();
