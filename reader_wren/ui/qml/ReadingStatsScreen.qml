import QtQuick
import Wrenly.Notebook

// The reading statistics' place in the desktop shell; a new one is made each
// time the section is chosen, so it loads its figures when it is made.
ReadingStatsPage {}
