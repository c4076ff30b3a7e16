#pragma once

#include <vector>

class CBaseDlg;
class CSoftKeyHost;
class QWidget;

// Creates the Measurement, Absolute, Format, Smith, Polar, Scale, Display,
// Stimulus, Sweep Setup, Sweep Type, Power, Power Range, Trigger, Trigger
// Source, Average, Analysis, Limit Test, Edit Limit Line, Limit Line
// Offsets, Time Domain, Type, Window, Gating and Shape, System (with Misc,
// Network, Print, Key Lock and the three colour pages) and Remote Control
// pages once, hidden, with parent as their parent window; lists each with the
// host (by name where the framework opens it) and links each to the page its
// title key returns to. Returns the pages in creation order. The channels
// must exist first: the Stimulus page sets their range.
std::vector<CBaseDlg*> CreateMenuPages(CSoftKeyHost& host, QWidget* parent, CBaseDlg* mainMenu);
