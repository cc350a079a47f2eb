// The live picture of one tab's card: a view-only remote-screen connection that asks for a new
// frame every 3 s, open only while the card's page allows previews, the application is shown
// and the tab can show a picture at all. The card hands it the tab and the page's `live` switch
// at every rebuild (update), which connects or disconnects as needed; nothing else reconnects,
// so after a closed connection or a failed open the next rebuild of the page tries again.
//
// Every connect and disconnect advances the generation: a socket that opens for an older
// generation (a disconnect, a newer connect, or this object gone meanwhile) is closed at once.
// Only the newest frame is ever turned into an image, one at a time, off the UI thread; the
// last image stays after a disconnect. `changed` asks the card to repaint. UI thread only.
#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

#include "cloud/cloud_records.h"

class AccountController;
class RfbClient;
class ScreenSocket;

class TabPreviewState final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabPreviewState)

 public:
  static constexpr int kFrameIntervalMs = 3000;
  // Opens the tab's screen socket view-only.
  using Opener = std::function<QFuture<std::shared_ptr<ScreenSocket>>(const QString& tabId)>;

  // Through the account's authorised view-only open.
  explicit TabPreviewState(AccountController& account, QObject* parent = nullptr);
  TabPreviewState(Opener opener, QObject* parent = nullptr);
  ~TabPreviewState() override;

  // The card's settings of a rebuild; then sync.
  void update(const CloudTab& tab, bool live);
  // Connects when the preview wants a picture and has no connection, disconnects when it has
  // one it no longer wants.
  void sync();

  const CloudTab& tab() const { return m_tab; }
  bool live() const { return m_live; }
  bool wantsLive() const;
  RfbClient* client() const { return m_client; }
  bool connecting() const { return m_connecting; }
  int generation() const { return m_generation; }
  // The last frame's image (kept after a disconnect); null before the first.
  const QImage& image() const { return m_image; }
  int lastFrame() const { return m_lastFrame; }
  bool decoding() const { return m_decoding; }
  bool appHidden() const { return m_appHidden; }

  // As AppVisibility reports it; then sync.
  void setAppHidden(bool hidden);

 Q_SIGNALS:
  void changed();

 private:
  void connectSocket();
  void opened(int generation, QFuture<std::shared_ptr<ScreenSocket>> opening);
  void disconnectSocket();
  void onClientChanged();
  void takeFrame();

  Opener m_opener;
  CloudTab m_tab;
  bool m_live = false;
  RfbClient* m_client = nullptr;  // owned; deleted later, as it may be notifying
  bool m_connecting = false;
  int m_generation = 0;
  QImage m_image;
  int m_lastFrame = 0;
  bool m_decoding = false;
  bool m_appHidden = false;
};
