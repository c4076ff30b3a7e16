#pragma once

// The soft-key pages by class. A page is listed from its construction to its
// destruction (CBaseDlg keeps the list); Find gives the page of a class (or
// of a class derived from it), the one made last when several exist, and
// null while there is none. The program makes each page once, from its panel
// table (app/mainwindow/paneltable.cpp).
//
//   if (CDlgStimulus* stimulus = Pages::Find<CDlgStimulus>())
//       stimulus->RefreshKeys();

#include "ui/basedlg.h"

namespace Pages
{
template <class Page> Page* Find()
{
    return dynamic_cast<Page*>(CBaseDlg::LatestPage([](const CBaseDlg* page)
                                                    { return dynamic_cast<const Page*>(page) != nullptr; }));
}
} // namespace Pages

namespace Back
{
// A back row's candidate (ui/keytablepage.h): the page of class Page.
template <class Page> CBaseDlg* To(const CBaseDlg&)
{
    return Pages::Find<Page>();
}
} // namespace Back
