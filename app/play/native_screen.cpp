/*
 * Keeps the window's copy of the screen the core is showing and prepares its parts for drawing. A
 * timer chain drives poll(), which hands the core the last serial it saw, decodes a newer state,
 * stores it through setScreen() and emits screenChanged(). sendAction() carries input the other
 * way and asks for an early poll. The free functions work on their arguments alone, while
 * FormFocusTracker remembers what earlier versions of a form looked like.
 */
#include "play/native_screen.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

#include "core_client/game_core.h"

NativeScreenModel::NativeScreenModel(QObject* parent) : QObject(parent) {}

NativeScreenModel::~NativeScreenModel() = default;

// The timers go first, so no poll armed for the previous session runs after the reset. The signal
// comes before the null check, so a view drops the old screen even when no session follows.
void NativeScreenModel::setSession(std::shared_ptr<CoreSession> session) {
  stop();
  m_session = std::move(session);
  m_version = 0;
  m_screen.reset();
  m_base.reset();
  m_images.clear();
  Q_EMIT screenChanged();
  if (!m_session) return;
  poll();
  armPoll();
}

// The session and the last screen stay, so a later sendAction() still schedules its one poll.
void NativeScreenModel::stop() {
  m_pollTimer.reset();
  m_repollTimer.reset();
}

void NativeScreenModel::armPoll() {
  m_pollTimer = appClock().singleShot(kScreenPollMs, this, [this] {
    poll();
    // A handler of screenChanged() may have cleared the session during the poll, which ends the
    // chain here.
    if (m_session) armPoll();
  });
}

void NativeScreenModel::poll() {
  if (!m_session) return;
  std::optional<UiScreenState> state;
  try {
    state = m_session->uiScreen(m_version);
  } catch (...) {
    // The version stays as it was, so the next tick asks for the same update again.
    return;
  }
  if (!state) return;
  // Taken before decoding, so text that is empty or not a JSON object clears the screen once and
  // is not requested again.
  m_version = state->serial;
  std::optional<Json> screen;
  if (!state->json.isEmpty()) {
    Json decoded = Json::parse(state->json.toStdString(), nullptr, false);
    if (decoded.is_object()) screen = std::move(decoded);
  }
  setScreen(std::move(screen));
  Q_EMIT screenChanged();
}

// After a form and then an alert, m_screen is the alert and m_base still the form; no screen
// clears both. The caller emits the signal.
void NativeScreenModel::setScreen(std::optional<Json> screen) {
  m_screen = std::move(screen);
  if (!m_screen) m_base.reset();
  else if (screenjson::text(*m_screen, "kind") != QLatin1String("alert")) m_base = m_screen;
}

QString NativeScreenModel::kind() const { return m_screen ? screenjson::text(*m_screen, "kind") : QString(); }

void NativeScreenModel::sendAction(int code, int a, int b, const std::optional<QString>& text) {
  if (!m_session) return;
  try {
    m_session->uiAction(code, a, b, text);
  } catch (...) {
  }
  // Scheduled even when the action threw. The assignment replaces a pending repoll, so the last of
  // several quick actions sets the time.
  m_repollTimer = appClock().singleShot(kScreenRepollMs, this, [this] { poll(); });
}

std::optional<QByteArray> NativeScreenModel::image(const Json& id) {
  qint64 n;
  if (id.is_number_integer()) {
    n = id.get<qint64>();
  } else if (id.is_number_float()) {
    const double d = id.get<double>();
    // 3.0 passes as 3, while 3.5 names no image.
    if (d != std::floor(d)) return std::nullopt;
    n = qint64(d);
  } else {
    return std::nullopt;
  }
  if (n < 1) return std::nullopt;
  const auto it = m_images.constFind(n);
  if (it != m_images.cend()) return *it;
  std::optional<QByteArray> bytes;
  if (m_session) {
    try {
      bytes = m_session->uiImage(int(std::min<qint64>(n, INT32_MAX)));
    } catch (...) {
      bytes.reset();
    }
  }
  // A failed fetch is stored too, as an empty optional, so redraws do not ask the core again;
  // setSession() empties the cache.
  m_images.insert(n, bytes);
  return bytes;
}

namespace screenjson {

namespace {
// The result points into obj, so it is valid while obj lives unchanged.
const Json* find(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}
}  // namespace

QString text(const Json& obj, const char* key, const QString& fallback) {
  const Json* v = find(obj, key);
  return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : fallback;
}

std::optional<QString> optText(const Json& obj, const char* key) {
  const Json* v = find(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

qint64 integer(const Json& obj, const char* key, qint64 fallback) {
  const Json* v = find(obj, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<qint64>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // The bounds lie just inside 2^53, so the conversion cannot overflow. The fraction is cut
    // towards zero: 2.9 gives 2 and -2.9 gives -2.
    return std::isfinite(d) ? qint64(std::clamp(d, -9e15, 9e15)) : fallback;
  }
  return fallback;
}

bool flag(const Json& obj, const char* key) {
  const Json* v = find(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

const Json& array(const Json& obj, const char* key) {
  // Static, so the returned reference outlives the call when the key is missing; otherwise it
  // refers into obj.
  static const Json empty = Json::array();
  const Json* v = find(obj, key);
  return v && v->is_array() ? *v : empty;
}

const Json& object(const Json& obj, const char* key) {
  static const Json empty = Json::object();
  const Json* v = find(obj, key);
  return v && v->is_object() ? *v : empty;
}

}  // namespace screenjson

QString screenLabelCase(const QString& text) {
  QStringList pieces = text.split(QLatin1Char(' '));
  for (QString& piece : pieces) {
    if (piece.isEmpty()) continue;
    // A character outside the basic plane is left as it is.
    if (piece.at(0).isHighSurrogate()) continue;
    // In "new  game" the double space yields an empty piece, skipped above and restored by the
    // join: "New  Game".
    piece[0] = piece.at(0).toUpper();
  }
  return pieces.join(QLatin1Char(' '));
}

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kRed(0xDC, 0x26, 0x26);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kGreen(0x16, 0xA3, 0x4A);
const QColor kSlate(0x64, 0x74, 0x8B);

struct IconRow {
  std::vector<const char*> words;
  CommandIcon icon;
  const QColor* colour;
};

// Order matters, as the first row with a word found anywhere in the label wins. "backup" contains
// "back", "sao lưu" contains "lưu" and "tùy chọn" contains "chọn", so Backup stands before Back
// and Save, and Menu before Check.
const std::vector<IconRow>& iconRows() {
  static const std::vector<IconRow> rows = {
      {{"thoát", "exit", "quit"}, CommandIcon::Exit, &kAmber},
      {{"dừng", "stop", "kết thúc"}, CommandIcon::Stop, &kRed},
      {{"ram", "bộ nhớ"}, CommandIcon::Memory, &kViolet},
      {{"memory"}, CommandIcon::Memory, &kViolet},
      {{"thu nhỏ", "minimi"}, CommandIcon::Collapse, &kViolet},
      {{"sáng", "đèn", "bright", "light"}, CommandIcon::Light, &kAmber},
      {{"ngủ", "sleep"}, CommandIcon::Sleep, &kViolet},
      {{"nhập khẩu", "khôi phục", "phục hồi", "restore", "import"}, CommandIcon::Restore, &kViolet},
      {{"sao lưu", "backup"}, CommandIcon::Backup, &kGreen},
      {{"mật khẩu", "password"}, CommandIcon::Lock, &kAmber},
      {{"chạy", "chơi", "play", "start", "bắt đầu", "run"}, CommandIcon::Play, &kGreen},
      {{"cài đặt", "tùy chỉnh", "cấu hình", "setting"}, CommandIcon::Tune, &kViolet},
      {{"tùy chọn", "menu", "option"}, CommandIcon::Menu, &kGreen},
      {{"quay lại", "trở lại", "back"}, CommandIcon::Back, &kSlate},
      {{"hủy", "đóng", "cancel", "close"}, CommandIcon::Close, &kSlate},
      {{"lưu", "save"}, CommandIcon::Save, &kGreen},
      {{"xóa", "delete", "remove"}, CommandIcon::Delete, &kRed},
      {{"sửa", "edit"}, CommandIcon::Edit, &kGreen},
      {{"thêm", "add", "new"}, CommandIcon::Add, &kGreen},
      {{"gửi", "send"}, CommandIcon::Send, &kGreen},
      {{"đăng nhập", "login"}, CommandIcon::Login, &kGreen},
      {{"trợ giúp", "hướng dẫn", "help"}, CommandIcon::Help, &kGreen},
      {{"xác nhận", "đồng ý", "chọn", "yes"}, CommandIcon::Check, &kGreen},
  };
  return rows;
}

}  // namespace

CommandLook commandIcon(const QString& label, int commandType) {
  const QString lower = label.toLower();
  for (const IconRow& row : iconRows()) {
    for (const char* word : row.words)
      if (lower.contains(QString::fromUtf8(word))) return {row.icon, *row.colour};
    // Compared whole, since a search for "ok" would also hit a label such as "Book".
    if (row.icon == CommandIcon::Check && lower == QLatin1String("ok")) return {row.icon, *row.colour};
  }
  // Reached when no word matched: a label "Stop" of type 7 has already become the stop icon, not
  // the exit one.
  switch (commandType) {
    case 2: return {CommandIcon::Back, kSlate};
    case 3: return {CommandIcon::Close, kSlate};
    case 4: return {CommandIcon::Check, kGreen};
    case 5: return {CommandIcon::Help, kGreen};
    case 6: return {CommandIcon::Stop, kRed};
    case 7: return {CommandIcon::Exit, kAmber};
    default: return {CommandIcon::Chevron, kGreen};
  }
}

std::optional<CommandIcon> softKeyIcon(const QString& label, int commandType) {
  const CommandIcon icon = commandIcon(label, commandType).icon;
  if (icon == CommandIcon::Check) return std::nullopt;
  return icon;
}

QString filterFieldText(const QString& text, int cons, int maxLength) {
  QString out = text;
  const int kind = textcons::kind(cons);
  if (kind == textcons::kNumeric || kind == textcons::kDecimal) {
    // Every part of both patterns is optional, so a bad start gives an empty match: "12a3" becomes
    // "12", "abc" becomes "", and as a decimal "1.5.2" becomes "1.5".
    static const QRegularExpression numeric(QStringLiteral("^-?\\d*"));
    static const QRegularExpression decimal(QStringLiteral("^-?\\d*\\.?\\d*"));
    const QRegularExpressionMatch m = (kind == textcons::kNumeric ? numeric : decimal).match(out);
    out = m.hasMatch() ? m.captured(0) : QString();
    // \d matches digits of every script; only ASCII digits are numbers to a game.
    qsizetype keep = 0;
    while (keep < out.size() && (out.at(keep).isDigit() ? out.at(keep).unicode() < 128 : true)) ++keep;
    out.truncate(keep);
  }
  // Applied after the filter, so dropped characters do not count: "12ab" with a maximum of 3 gives
  // "12".
  if (maxLength >= 1 && out.size() > maxLength) out.truncate(maxLength);
  return out;
}

// Compares two fingerprints with those of earlier calls: the structure decides whether this is
// still the same form, the focus text whether the focus moved. Call it for each new version of the
// form, or a move goes unnoticed.
std::optional<int> FormFocusTracker::update(const Json& form) {
  const Json& items = screenjson::array(form, "items");
  const qint64 focusItem = screenjson::integer(form, "focusItem", -1);
  const qint64 focusElem = screenjson::integer(form, "focusElem", -1);
  Json structure = Json::array();
  structure.push_back(form.is_object() && form.contains("title") ? form["title"] : Json());
  for (const Json& item : items) {
    // A missing key adds a null, which keeps kinds and labels at fixed places in the list.
    structure.push_back(item.is_object() && item.contains("k") ? item["k"] : Json());
    structure.push_back(item.is_object() && item.contains("label") ? item["label"] : Json());
  }
  const std::string structureText = structure.dump();
  std::string focusText = std::to_string(focusItem) + "|" + std::to_string(focusElem) + "|";
  // The focused item's whole JSON is included, so a change of its content counts as a focus change
  // even at the same index.
  if (focusItem >= 0 && focusItem < qint64(items.size())) focusText += items[size_t(focusItem)].dump();
  if (!m_structure || *m_structure != structureText) {
    m_structure = structureText;
    m_focus = focusText;
    m_follow = false;
  } else if (focusText != m_focus) {
    // m_focus keeps its first value, because following then lasts until the structure changes.
    m_follow = true;
  }
  if (!m_follow || focusItem < 0 || focusItem >= qint64(items.size())) return std::nullopt;
  return int(focusItem);
}

// The next update() of the same form returns the focused item even if the game has not moved the
// focus.
bool FormFocusTracker::noteInteraction() {
  if (m_follow) return false;
  m_follow = true;
  return true;
}
