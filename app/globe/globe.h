#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <memory>

namespace kivo {

class Engine;
class GlobeAssets;
class GlobeState;
enum class GlobeRepaint;

// The earth turned to where the PC is seen, or to the chosen place while a tunnel is built
// or up, lit by the sun of this moment, with the state marker at its centre. Fills what its
// parent gives it; draws frames only while it is on screen.
class Globe : public QWidget {
  Q_OBJECT

 public:
  explicit Globe(Engine& engine, QWidget* parent = nullptr);
  // With a set of assets of its own (tests, pictures).
  Globe(Engine& engine, GlobeAssets& assets, QWidget* parent = nullptr);
  ~Globe() override;

  GlobeState& state() const { return *_state; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QRect _area(GlobeRepaint part) const;
  QCoro::Task<> _makeEarth();

  GlobeAssets& _assets;
  std::unique_ptr<GlobeState> _state;
  bool _earthQueued = false;
};

}  // namespace kivo
