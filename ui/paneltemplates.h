#pragma once

// The templates of the panels that are not soft-key pages built from a key
// table, by what each panel shows.
enum class PanelTemplate
{
    SegmentTable = 238,   // the segment table strip
    RippleTable = 257,    // the ripple limit table strip
    LimitTable = 258,     // the limit line table strip
    FreqOffsetEdit = 266, // the frequency offset editor
    FullOnePort = 413,    // "Full One Port": which port
    FullTwoPort = 414,    // "Full Two Port": which pair
    ThruSelect = 415,     // the thru's port pair and direction
    SelectPort = 661,     // "Select Port": one port
    FullThreePort = 666,  // "Full Three Port": which three ports
    OnePathTwoPort = 671, // the one-path two-port pair and direction
    CalKitTable = 856,    // the calibration kit's standards table
};
