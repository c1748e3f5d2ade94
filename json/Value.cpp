// The tagged value: inline short texts, shared heap texts, shared objects and arrays.
#include "json/Value.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "json/Collection.h"
#include "json/Dictionary.h"
#include "json/NumberText.h"
#include "json/TreeArena.h"
#include "json/ValueArray.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

namespace {
// Carries a value through its life: constructors and factories write a tag and payload, copies
// share a block by raising its count, moves take it over, and ReleaseRef gives it back. Two forms
// are finished late, behind const accessors: WidenBytes turns UTF-8 bytes into UTF-16, and Make
// creates a container that was only promised. ReleaseHeldValues frees nested containers without
// deep recursion. TextForm and ToNumber at the end read values through the checked accessors.
constexpr int kInvalidUseOfNull = 94;

[[noreturn]] void TypeMismatch() {
  throw RuntimeError(err::TypeMismatch);
}
}  // namespace

std::u16string_view Object::TypeName() const noexcept {
  switch (m_builtin) {
    case Builtin::Dictionary: return u"Dictionary";
    case Builtin::Collection: return u"Collection";
    case Builtin::None: break;
  }
  // A virtual call: CustomObject declares its own TypeName, which hides this one, so this does not
  // recurse.
  return static_cast<const CustomObject*>(this)->TypeName();
}

const Dictionary* Object::AsDictionary() const noexcept {
  return m_builtin == Builtin::Dictionary ? static_cast<const Dictionary*>(this) : nullptr;
}

// Object has no virtual destructor, so the kind picks the way to end it. The containers have their
// own Destroy because they may lie in an arena, where a plain delete would be wrong.
void Object::Destroy() const noexcept {
  switch (m_builtin) {
    case Builtin::Dictionary: return static_cast<const Dictionary*>(this)->Destroy();
    case Builtin::Collection: return static_cast<const Collection*>(this)->Destroy();
    case Builtin::None: break;
  }
  delete static_cast<const CustomObject*>(this);
}

void Value::NotText() {
  TypeMismatch();
}

Value::Value(std::u16string_view text) : Value(text, nullptr) {}

Value::Value(std::u16string_view text, TreeArena* arena) {
  if (text.size() <= kShortMax) {
    m.s.tag = Tag::ShortText;
    m.s.len = static_cast<uint8_t>(text.size());
    std::memcpy(m.s.ch, text.data(), text.size() * sizeof(char16_t));
    return;
  }
  // Keeps the block's byte size within 32 bits: at most 2147483639 units, which take 4294967278
  // bytes, or 4294967286 with the 8-byte header.
  if (text.size() > UINT32_MAX / 2 - sizeof(TextRep)) throw RuntimeError(err::OutOfMemory);
  TextRep* rep = NewTextRep(text.size() * sizeof(char16_t), static_cast<uint32_t>(text.size()), arena);
  std::memcpy(rep->Data(), text.data(), text.size() * sizeof(char16_t));
  SetWide(Tag::LongText).text = rep;
}

Value Value::FromUtf8(std::string_view bytes, TreeArena* arena) {
  if (bytes.size() > UINT32_MAX / 2 - sizeof(TextRep)) throw RuntimeError(err::OutOfMemory);
  TextRep* rep = NewTextRep(bytes.size(), static_cast<uint32_t>(bytes.size()), arena);
  std::memcpy(rep->Bytes(), bytes.data(), bytes.size());
  Value v;
  v.SetWide(Tag::Utf8Text).text = rep;
  return v;
}

Value::TextRep* Value::NewTextRep(size_t bytes, uint32_t len, TreeArena* arena) {
  bool inArena;
  auto* rep = static_cast<TextRep*>(TreeArena::AllocateBlock(sizeof(TextRep) + bytes, arena, inArena));
  // The count starts at 1 for the value about to hold the block. An arena block starts at
  // 0x80000001, and counting up and down leaves the top bit alone.
  rep->refs = inArena ? 1 | kArenaText : 1;
  rep->len = len;
  return rep;
}

std::u16string_view Value::WidenBytes() const {
  if (m.w.tag != Tag::Utf8Text) NotText();
  // Built in full before this value changes, so running out of memory leaves the bytes in place.
  // The result may be short enough to be held inline; otherwise its block comes from the heap,
  // even when the bytes lay in an arena.
  Value wide(RaiseOutOfMemory([&] { return ToUtf16(Utf8Bytes()); }));
  // This value now holds the UTF-16 form; the bytes go when no other copy holds them.
  Value& self = const_cast<Value&>(*this);
  self = std::move(wide);
  return AsText();
}

Value::Value(vessa::Object* object) noexcept {
  SetWide(Tag::Object).obj = object;
  if (object) object->AddRef();
}

Value::Value(const Ref<ValueArray>& array) noexcept {
  SetWide(Tag::Array).arr = array.get();
  if (array) array->AddRef();
}

Value::Value(const Value& o) {
  // Made in the source before its bits are copied; otherwise each copy would later make a
  // container of its own.
  if (o.IsUnmade()) o.Make();
  CopyBits(o);
  if (o.HoldsRef()) AddRefHeld();
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    if (o.IsUnmade()) o.Make();
    // Taken before the drop, which may free the container o sits in (v = v's element).
    Value copy;
    copy.CopyBits(o);
    if (copy.HoldsRef()) copy.AddRefHeld();
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    // Drops the old content before reading o, so o must not sit in a container that only this
    // value keeps alive.
    Drop();
    CopyBits(o);
    o.m.w.tag = Tag::Empty;
  }
  return *this;
}

void Value::AddRefHeld() const noexcept {
  switch (m.w.tag) {
    case Tag::LongText:
    case Tag::Utf8Text: ++m.w.u.text->refs; break;
    case Tag::Object: m.w.u.obj->AddRef(); break;
    case Tag::Array: m.w.u.arr->AddRef(); break;
    default: break;
  }
}

// Only for a value that HoldsRef: an object, an array, else a text.
void Value::ReleaseRef() noexcept {
  if (m.w.tag == Tag::Object) {
    m.w.u.obj->Release();
  } else if (m.w.tag == Tag::Array) {
    m.w.u.arr->Release();
  } else {
    TextRep* rep = m.w.u.text;
    // The mask leaves the arena mark out of the count: the last holder takes 0x80000001 to
    // 0x80000000, which counts as 0, and the bit that remains tells FreeBlock where the block came
    // from.
    if ((--rep->refs & ~kArenaText) == 0) TreeArena::FreeBlock(rep, rep->refs & kArenaText);
  }
  // Set even when others still hold the block, so the value's own destructor does not release it a
  // second time.
  m.w.tag = Tag::Empty;
}

Value Value::Null() noexcept {
  Value v;
  v.m.w.tag = Tag::Null;
  return v;
}
Value Value::Byte(uint8_t x) noexcept {
  Value v;
  // Byte and Int16 are stored widened to 64 bits, so that AsInt64 reads them from the same member
  // as Int64.
  v.SetWide(Tag::Byte).i64 = x;
  return v;
}
Value Value::Int16(int16_t x) noexcept {
  Value v;
  v.SetWide(Tag::Int16).i64 = x;
  return v;
}
Value Value::Int64(int64_t x) noexcept {
  Value v;
  v.SetWide(Tag::Int64).i64 = x;
  return v;
}
Value Value::Single(float x) noexcept {
  Value v;
  v.SetWide(Tag::Single).f32 = x;
  return v;
}
Value Value::FromDate(const vessa::Date& d) noexcept {
  Value v;
  v.SetWide(Tag::Date).date = d;
  return v;
}
Value Value::UnmadeCollection() noexcept {
  Value v;
  v.m.w.tag = Tag::UnmadeCollection;
  return v;
}
Value Value::UnmadeDictionary() noexcept {
  Value v;
  v.m.w.tag = Tag::UnmadeDictionary;
  return v;
}

void Value::Make() const {
  vessa::Object* made;
  if (m.w.tag == Tag::UnmadeCollection)
    made = ::new (std::nothrow) Collection();
  else
    made = ::new (std::nothrow) Dictionary();
  // The tag is still the unmade one here, so after a failure the value is unchanged and a later
  // call can try again.
  if (!made) throw RuntimeError(err::OutOfMemory);
  // A new object starts with a count of 0; this is the reference the value itself holds.
  made->AddRef();
  m.w.tag = Tag::Object;
  m.w.u.obj = made;
}

bool Value::IsNumber() const noexcept {
  switch (m.w.tag) {
    case Tag::Int32:
    case Tag::Double:
    case Tag::Byte:
    case Tag::Int16:
    case Tag::Int64:
    case Tag::Single: return true;
    default: return false;
  }
}

bool Value::AsBool() const {
  if (m.w.tag != Tag::Bool) TypeMismatch();
  return m.w.u.b;
}
int32_t Value::AsInt32() const {
  if (m.w.tag != Tag::Int32) TypeMismatch();
  return m.w.u.i32;
}
double Value::AsDouble() const {
  if (m.w.tag != Tag::Double) TypeMismatch();
  return m.w.u.f64;
}
int64_t Value::AsInt64() const {
  switch (m.w.tag) {
    // An Int32 fills only four bytes of the payload, so it must be read through i32; the rest of
    // the word is not set.
    case Tag::Int32: return m.w.u.i32;
    case Tag::Byte:
    case Tag::Int16:
    case Tag::Int64: return m.w.u.i64;
    default: TypeMismatch();
  }
}
float Value::AsSingle() const {
  if (m.w.tag != Tag::Single) TypeMismatch();
  return m.w.u.f32;
}
vessa::Date Value::AsDate() const {
  if (m.w.tag != Tag::Date) TypeMismatch();
  return m.w.u.date;
}
vessa::Object* Value::AsObject() const {
  if (IsUnmade()) Make();
  if (m.w.tag != Tag::Object) TypeMismatch();
  return m.w.u.obj;
}
ValueArray* Value::AsArray() const {
  if (m.w.tag != Tag::Array) TypeMismatch();
  return m.w.u.arr;
}

Dictionary* Value::AsDictionary() const {
  // Only an unmade Dictionary is made here. An unmade Collection stays as it is and gives nullptr.
  if (m.w.tag == Tag::UnmadeDictionary) Make();
  return MadeDictionary();
}
Collection* Value::AsCollection() const {
  if (m.w.tag == Tag::UnmadeCollection) Make();
  return MadeCollection();
}
const Dictionary* Value::ViewDictionary() const noexcept {
  // Its count starts at 0 and no value owns it, so callers may only look: taking a reference and
  // releasing it would run Destroy on a static object.
  static const Dictionary empty;
  return m.w.tag == Tag::UnmadeDictionary ? &empty : MadeDictionary();
}
const Collection* Value::ViewCollection() const noexcept {
  static const Collection empty;
  return m.w.tag == Tag::UnmadeCollection ? &empty : MadeCollection();
}
Dictionary* Value::MadeDictionary() const noexcept {
  // Nothing has the Object tag with a null pointer, so the pointer is tested before the kind is
  // read through it.
  if (m.w.tag != Tag::Object || !m.w.u.obj || m.w.u.obj->m_builtin != Object::Builtin::Dictionary)
    return nullptr;
  return static_cast<Dictionary*>(m.w.u.obj);
}
Collection* Value::MadeCollection() const noexcept {
  if (m.w.tag != Tag::Object || !m.w.u.obj || m.w.u.obj->m_builtin != Object::Builtin::Collection)
    return nullptr;
  return static_cast<Collection*>(m.w.u.obj);
}

// ReleaseValues from the first value that holds a reference.
void ReleaseHeldValues(Value* first, size_t count) noexcept {
  // Containers this many deep are released by recursion, which needs no list; below
  // that, their last references go to the list of the release under way there.
  constexpr int kDirectDepth = 16;
  // Depth counts the nested direct releases on this thread; work points to the list owned by the
  // call that is draining, and is null when none is.
  thread_local int depth = 0;
  thread_local std::vector<Value>* work = nullptr;
  if (depth < kDirectDepth) {
    ++depth;
    // ReleaseRef may end a container whose destructor comes back here one level deeper. The
    // seventeenth nested call finds depth 16 and takes the list path below.
    for (Value* v = first; v != first + count; ++v)
      if (v->HoldsRef()) v->ReleaseRef();
    --depth;
    return;
  }
  std::vector<Value> own;
  std::vector<Value>* list = work;
  for (Value* v = first; v != first + count; ++v) {
    if (!v->HoldsRef()) continue;
    // Texts and containers that others still hold cannot start a chain, so they are released on
    // the spot.
    if (!v->HoldsLastContainer()) {
      v->ReleaseRef();
      continue;
    }
    // The first call at this depth lends its own list. Calls nested inside its loop find work set,
    // add to that list and return, which keeps the stack flat.
    if (!list) work = list = &own;
    try {
      // Growing the list can throw, but only before the value is moved, so the handler still finds
      // it whole.
      list->push_back(std::move(*v));
    } catch (...) {
      v->ReleaseRef();  // no room for the list: this one goes by recursion
    }
  }
  // True for a nested call that used an outer list, and also for a call that listed nothing.
  if (list != &own) return;
  while (!own.empty()) {
    // Its container's destructor adds that container's own last references to the list.
    Value last = std::move(own.back());
    own.pop_back();
  }
  // The pointer outlives this call, so it is cleared before own goes away; the next deep release
  // starts a list of its own.
  work = nullptr;
}

const Value& EmptyValue() noexcept {
  static const Value empty;
  return empty;
}

namespace {
std::u16string Widen(const char* s, int n) {
  // Widens char by char, which is right only for ASCII; the number and date forms contain nothing
  // else.
  return std::u16string(s, s + n);
}
}  // namespace

std::u16string TextForm(const Value& v) {
  char buf[kNumberTextMax];
  switch (v.GetKind()) {
    case Value::Kind::Text: return std::u16string(v.AsText());
    case Value::Kind::Empty: return {};
    case Value::Kind::Bool: return v.AsBool() ? u"true" : u"false";
    case Value::Kind::Int32:
    case Value::Kind::Byte:
    case Value::Kind::Int16:
    case Value::Kind::Int64: return Widen(buf, FormatInteger(v.AsInt64(), buf));
    case Value::Kind::Double: return Widen(buf, FormatDouble(v.AsDouble(), buf));
    case Value::Kind::Single: return Widen(buf, FormatSingle(v.AsSingle(), buf));
    case Value::Kind::Date: {
      const vessa::Date d = v.AsDate();
      // Even out-of-range fields fit: a six-character year, five three-digit fields and five
      // separators make 26 characters, below the buffer's 32, so n is the length really written.
      const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                                  d.Hour, d.Minute, d.Second);
      return Widen(buf, n);
    }
    case Value::Kind::Null: throw RuntimeError(kInvalidUseOfNull, "Invalid use of Null");
    case Value::Kind::Object:
    case Value::Kind::Array: break;
  }
  TypeMismatch();
}

double ToNumber(const Value& v) {
  switch (v.GetKind()) {
    case Value::Kind::Empty: return 0;
    case Value::Kind::Bool: return v.AsBool() ? -1 : 0;
    case Value::Kind::Int32:
    case Value::Kind::Byte:
    case Value::Kind::Int16:
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Value::Kind::Int64: return static_cast<double>(v.AsInt64());
    case Value::Kind::Double: return v.AsDouble();
    case Value::Kind::Single: return v.AsSingle();
    case Value::Kind::Null: throw RuntimeError(kInvalidUseOfNull, "Invalid use of Null");
    // Texts end here too: the text "12" is not parsed but raises error 13, as dates, objects and
    // arrays do.
    default: TypeMismatch();
  }
}

}  // namespace vessa
