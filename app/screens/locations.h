#pragma once

#include <QWidget>
#include <vector>

#include <qcoro/qcorotask.h>

#include "model/place.h"

namespace kivo {

class Engine;
class LocationRow;
class ScrollArea;
class SectionHead;
class Text;
class TextField;

// The catalogue of places, searchable by city or country. Choosing a place selects it,
// connects when the PC is not connected, and returns to Home; a locked place offers Pro
// first.
class Locations : public QWidget {
  Q_OBJECT

 public:
  explicit Locations(Engine& engine, QWidget* parent = nullptr);

  // The places a search text finds, in catalogue order.
  static std::vector<Place> matches(const QString& search);

  TextField* search() const { return _search; }
  ScrollArea* list() const { return _list; }
  const std::vector<LocationRow*>& rows() const { return _rows; }
  // The rows the search shows now, in order.
  std::vector<LocationRow*> shownRows() const;
  SectionHead* freeSection() const { return _freeSection; }
  SectionHead* proSection() const { return _proSection; }
  Text* empty() const { return _empty; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void _redraw();
  QCoro::Task<> _pick(Place place);

  Engine& _engine;
  TextField* _search;
  ScrollArea* _list;
  Text* _empty;
  SectionHead* _freeSection;
  SectionHead* _proSection;
  std::vector<LocationRow*> _rows;  // every place, in catalogue order
};

}  // namespace kivo
