#include "runtime/tab_order.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace rt {
namespace {

bool encloses(const ControlDesign& box, const ControlDesign& c) {
  return box.x <= c.x && c.x + c.width <= box.x + box.width && box.y <= c.y &&
         c.y + c.height <= box.y + box.height;
}

bool takes_tab(const ControlDesign& c) {
  return c.tab_order > 0 &&
         (c.kind == ControlKind::SingleLineEdit || c.kind == ControlKind::MultiLineEdit ||
          c.kind == ControlKind::CommandButton);
}

struct Place {
  int tab_order;
  std::size_t creation;
};

std::optional<Place> radio_group_place(const WindowDesign& window,
                                       const std::vector<std::size_t>& radios) {
  const auto& controls = window.controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlDesign& box = controls[i];
    if (box.kind != ControlKind::GroupBox || box.tab_order <= 0) continue;
    if (std::all_of(radios.begin(), radios.end(),
                    [&](std::size_t r) { return encloses(box, controls[r]); }))
      return Place{box.tab_order, i};
  }
  std::optional<Place> lowest;
  for (std::size_t r : radios) {
    const int tab = controls[r].tab_order;
    if (tab > 0 && (!lowest || tab < lowest->tab_order)) lowest = Place{tab, r};
  }
  return lowest;
}

}  // namespace

std::vector<std::size_t> radios_in_reading_order(const WindowDesign& window) {
  const auto& controls = window.controls;
  std::vector<std::size_t> radios;
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].kind == ControlKind::RadioButton) radios.push_back(i);
  std::stable_sort(radios.begin(), radios.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(controls[a].y, controls[a].x) < std::pair(controls[b].y, controls[b].x);
  });
  return radios;
}

std::vector<TabStop> tab_stops(const WindowDesign& window) {
  std::vector<std::pair<Place, TabStop>> placed;
  for (std::size_t i = 0; i < window.controls.size(); ++i)
    if (takes_tab(window.controls[i]))
      placed.push_back({Place{window.controls[i].tab_order, i}, TabStop{{i}, false}});
  const std::vector<std::size_t> radios = radios_in_reading_order(window);
  if (!radios.empty()) {
    if (auto place = radio_group_place(window, radios))
      placed.push_back({*place, TabStop{radios, true}});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first.tab_order, a.first.creation) <
           std::pair(b.first.tab_order, b.first.creation);
  });
  std::vector<TabStop> stops;
  for (auto& [place, stop] : placed) stops.push_back(std::move(stop));
  return stops;
}

}  // namespace rt
