// The tagged value of the JSON library: texts, numbers of several widths, truth values,
// null, the empty value, dates, arrays of tagged values and shared object references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vessa {

/// Base of everything held by shared reference. The count is not atomic: values and
/// the containers they refer to belong to one thread.
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

  void AddRef() const noexcept { ++m_refs; }
  void Release() const noexcept {
    if (--m_refs == 0) Destroy();
  }
  uint32_t RefCount() const noexcept { return m_refs; }

 protected:
  /// Ends the object once its last reference is gone; for objects not made by `new`.
  virtual void Destroy() const noexcept { delete this; }

 private:
  mutable uint32_t m_refs = 0;
};

/// An owning intrusive pointer; the object lives while any Ref (or Value) refers to it.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  /// Adopts p, adding a reference (the count starts at 0 on a new object).
  explicit Ref(T* p) noexcept : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  Ref(const Ref& o) noexcept : Ref(o.m_p) {}
  Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
  ~Ref() {
    if (m_p) m_p->Release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }

  T* get() const noexcept { return m_p; }
  /// Gives up the reference without releasing it: the caller now holds it.
  T* Detach() noexcept { return std::exchange(m_p, nullptr); }
  T* operator->() const noexcept { return m_p; }
  T& operator*() const noexcept { return *m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

/// A new T made with the given arguments, held by a Ref.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

class Dictionary;

/// An object a value may refer to, held by an intrusive count that is not atomic.
/// Callers tell the kinds apart by the type name ("Dictionary", "Collection"); any
/// other name is neither container. The containers carry no virtual table (a parsed
/// tree holds many of them); objects of the caller's derive from CustomObject.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void AddRef() const noexcept { ++m_refs; }
  void Release() const noexcept {
    if (--m_refs == 0) Destroy();
  }
  uint32_t RefCount() const noexcept { return m_refs; }
  std::u16string_view TypeName() const noexcept;
  /// This object as a Dictionary; nullptr when it is none.
  const Dictionary* AsDictionary() const noexcept;

 protected:
  // Lets values tell the two containers (final classes) apart without a virtual call.
  enum class Builtin : uint8_t { None, Dictionary, Collection };

 private:
  // One word with the fields below.
  mutable uint32_t m_refs = 0;
  Builtin m_builtin;

 protected:
  explicit Object(Builtin b) noexcept : m_builtin(b) {}
  ~Object() = default;
  bool m_inArena = false;        // made in a TreeArena (the containers set it)
  mutable uint16_t m_spare = 0;  // the rest of the word, for the containers' own use

 private:
  friend class Value;
  void Destroy() const noexcept;  // ends the object by its kind
};

static_assert(sizeof(Object) == 8);

/// Base of the objects that are neither container: made by `new`, ended by `delete`.
class CustomObject : public Object {
 public:
  virtual std::u16string_view TypeName() const noexcept = 0;

 protected:
  CustomObject() noexcept : Object(Builtin::None) {}
  virtual ~CustomObject() = default;

 private:
  friend class Object;
};

class Collection;
class ValueArray;
class TreeArena;
class Value;
void ReleaseHeldValues(Value* first, size_t count) noexcept;

/// A calendar date and time of day, to the second (no time zone). Trivial, so that a
/// value can hold it inline; give every field.
struct Date {
  int16_t Year;
  uint8_t Month, Day;
  uint8_t Hour, Minute, Second;
  friend bool operator==(const Date&, const Date&) = default;
};

/// A tagged value. 16 bytes; copying shares texts and objects (texts are immutable).
///
/// Kinds the parser makes: Text, Int32, Double, Bool, Null, Empty and Object (a
/// Dictionary or a Collection). The other kinds (Byte, Int16, Int64, Single, Date,
/// Array) are only made by callers, for the serializer.
/// A default-constructed value is the Empty value; an Object value may hold no object
/// ("Nothing"), which is what ParseJson returns when it reads nothing.
class Value {
 public:
  enum class Kind : uint8_t {
    Empty,
    Null,
    Bool,
    Int32,
    Double,
    Text,
    Object,
    Byte,
    Int16,
    Int64,
    Single,
    Date,
    Array
  };

  Value() noexcept { m.w.tag = Tag::Empty; }
  Value(bool b) noexcept { SetWide(Tag::Bool).b = b; }
  Value(int32_t i) noexcept { SetWide(Tag::Int32).i32 = i; }
  Value(double d) noexcept { SetWide(Tag::Double).f64 = d; }
  Value(std::u16string_view text);
  /// A text whose block, when it needs one, comes from the arena (the heap without one).
  Value(std::u16string_view text, TreeArena* arena);
  /// A text kept as its UTF-8 bytes, in a block from the arena (the heap without one),
  /// for a text of more than kShortMax units: the UTF-16 form is made when AsText first
  /// asks for it (malformed bytes as U+FFFD, as Utf8ToUtf16 reads them) and then
  /// replaces the bytes in this value. Other copies of the value keep the bytes.
  static Value FromUtf8(std::string_view bytes, TreeArena* arena);
  Value(const char16_t* text) : Value(std::u16string_view(text)) {}
  Value(const std::u16string& text) : Value(std::u16string_view(text)) {}
  // Would otherwise become a truth value and an integer without a word.
  Value(const char*) = delete;
  Value(char16_t) = delete;
  /// A reference to an object; a null Ref gives the value Nothing.
  template <class T>
  Value(const Ref<T>& object) noexcept : Value(static_cast<vessa::Object*>(object.get())) {}
  /// The same, taking over the reference (no count changes).
  template <class T>
  requires std::is_base_of_v<vessa::Object, T> Value(Ref<T>&& object)
  noexcept { SetWide(Tag::Object).obj = object.Detach(); }
  Value(vessa::Object* object) noexcept;
  /// An array of tagged values; a null Ref gives an unsized array.
  Value(const Ref<ValueArray>& array) noexcept;
  /// Copies share texts and objects; copying an empty container not yet made (see
  /// UnmadeCollection) makes it first, so both refer to it (run-time error 7 when
  /// memory runs out).
  Value(const Value& o);
  Value(Value&& o) noexcept {
    CopyBits(o);
    o.m.w.tag = Tag::Empty;
  }
  ~Value() { Drop(); }
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;

  static Value Null() noexcept;
  static Value Nothing() noexcept { return Value(static_cast<vessa::Object*>(nullptr)); }
  static Value Byte(uint8_t v) noexcept;
  static Value Int16(int16_t v) noexcept;
  static Value Int64(int64_t v) noexcept;
  static Value Single(float v) noexcept;
  static Value FromDate(const vessa::Date& d) noexcept;
  /// A reference to a new empty Collection (Dictionary) that is made only when it is
  /// first needed: by AsObject, AsCollection, AsDictionary or a copy of the value, all
  /// of which then see the same container. Until then the value holds no block. The
  /// parser reads every empty array and object as such a value.
  static Value UnmadeCollection() noexcept;
  static Value UnmadeDictionary() noexcept;

  Kind GetKind() const noexcept { return kKindOf[static_cast<uint8_t>(m.w.tag)]; }
  bool IsEmpty() const noexcept { return m.w.tag == Tag::Empty; }
  bool IsNull() const noexcept { return m.w.tag == Tag::Null; }
  bool IsBool() const noexcept { return m.w.tag == Tag::Bool; }
  bool IsInt32() const noexcept { return m.w.tag == Tag::Int32; }
  bool IsDouble() const noexcept { return m.w.tag == Tag::Double; }
  bool IsText() const noexcept { return m.w.tag >= Tag::ShortText || m.w.tag == Tag::LongText; }
  /// An object reference, Nothing included.
  bool IsObject() const noexcept { return m.w.tag == Tag::Object || IsUnmade(); }
  bool IsNothing() const noexcept { return m.w.tag == Tag::Object && !m.w.u.obj; }
  bool IsArray() const noexcept { return m.w.tag == Tag::Array; }
  /// Any of the number kinds (Int32, Double, Byte, Int16, Int64, Single).
  bool IsNumber() const noexcept;

  // Checked accessors: the wrong kind raises run-time error 13 (type mismatch).
  bool AsBool() const;
  int32_t AsInt32() const;
  double AsDouble() const;
  int64_t AsInt64() const;  ///< Byte, Int16, Int32 or Int64
  float AsSingle() const;
  vessa::Date AsDate() const;
  /// The text without a copy; valid while this value lives unchanged. A text kept as
  /// UTF-8 is converted here, once (so this may raise error 7 when memory runs out).
  std::u16string_view AsText() const {
    if (m.s.tag == Tag::ShortText) return {m.s.ch, m.s.len};
    if (m.w.tag != Tag::LongText) return WidenBytes();
    return {m.w.u.text->Data(), m.w.u.text->len};
  }
  /// Whether the value is a text still kept as UTF-8 bytes (see FromUtf8).
  bool HoldsUtf8() const noexcept { return m.w.tag == Tag::Utf8Text; }
  /// Those bytes; only for a value that HoldsUtf8.
  std::string_view Utf8Bytes() const noexcept { return {m.w.u.text->Bytes(), m.w.u.text->len}; }
  /// The referred object (nullptr for Nothing). This and the views below make an
  /// empty container not yet made (run-time error 7 when memory runs out).
  vessa::Object* AsObject() const;
  /// The array (nullptr for an unsized array).
  ValueArray* AsArray() const;

  /// Whether this value holds the only reference to a Dictionary or Collection.
  bool HoldsLastContainer() const noexcept {
    return m.w.tag == Tag::Object && m.w.u.obj && m.w.u.obj->m_builtin != Object::Builtin::None &&
           m.w.u.obj->RefCount() == 1;
  }

  // Unchecked views: nullptr unless the value refers to an object of that type.
  Dictionary* AsDictionary() const;
  Collection* AsCollection() const;
  /// The same for reading only, making nothing: an empty container not yet made is
  /// seen as one empty container shared by all such values (whose address therefore
  /// tells nothing). For walks over a tree, such as the writers'.
  const Dictionary* ViewDictionary() const noexcept;
  const Collection* ViewCollection() const noexcept;

 private:
  enum class Tag : uint8_t {
    Empty,
    Null,
    Bool,
    Int32,
    Double,
    LongText,
    Object,
    Byte,
    Int16,
    Int64,
    Single,
    Date,
    Array,
    UnmadeCollection,  // an Object whose empty container is not made yet
    UnmadeDictionary,
    ShortText,  // a text of up to kShortMax code units held inline
    Utf8Text    // a text kept as its UTF-8 bytes, in a TextRep whose len counts bytes
  };
  static constexpr int kShortMax = 7;
  static constexpr Kind kKindOf[] = {Kind::Empty,  Kind::Null,   Kind::Bool,  Kind::Int32,  Kind::Double,
                                     Kind::Text,   Kind::Object, Kind::Byte,  Kind::Int16,  Kind::Int64,
                                     Kind::Single, Kind::Date,   Kind::Array, Kind::Object, Kind::Object,
                                     Kind::Text,   Kind::Text};
  static_assert(sizeof kKindOf / sizeof(Kind) == static_cast<size_t>(Tag::Utf8Text) + 1);
  bool IsUnmade() const noexcept {
    return m.w.tag == Tag::UnmadeCollection || m.w.tag == Tag::UnmadeDictionary;
  }
  // Makes the empty container of an unmade value and refers to it.
  void Make() const;
  // The views of a value that is not unmade.
  Dictionary* MadeDictionary() const noexcept;
  Collection* MadeCollection() const noexcept;
  // Heap text, one allocation: count, length, then the code units (or the bytes of a
  // Utf8Text). The count's top bit marks a block from a TreeArena.
  static constexpr uint32_t kArenaText = 0x80000000u;
  struct TextRep {
    uint32_t refs;
    uint32_t len;
    char16_t* Data() noexcept { return reinterpret_cast<char16_t*>(this + 1); }
    char* Bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  };
  [[noreturn]] static void NotText();
  // AsText of anything but an inline or UTF-16 text: converts a Utf8Text, else error 13.
  std::u16string_view WidenBytes() const;
  static TextRep* NewTextRep(size_t bytes, uint32_t len, TreeArena* arena);
  union Payload {
    bool b;
    int32_t i32;
    int64_t i64;
    double f64;
    float f32;
    vessa::Date date;
    TextRep* text;
    vessa::Object* obj;
    ValueArray* arr;
  };
  // Both layouts start with the tag, so it may be read through either.
  struct Short {
    Tag tag;
    uint8_t len;
    char16_t ch[kShortMax];
  };
  struct Wide {
    Tag tag;
    uint8_t pad[7];
    Payload u;
  };
  union Storage {
    Short s;
    Wide w;
  };

  // Copies tag and payload as the constructors wrote them (a byte and a word), so a
  // value just made reads back from the store buffer instead of stalling on one wide
  // load; only inline texts need all 16 bytes.
  void CopyBits(const Value& o) noexcept {
    if (o.m.s.tag == Tag::ShortText) {
      m.s = o.m.s;
    } else {
      m.w.tag = o.m.w.tag;
      m.w.u = o.m.w.u;
    }
  }
  Payload& SetWide(Tag t) noexcept {
    m.w.tag = t;
    return m.w.u;
  }
  void Drop() noexcept {
    if (HoldsRef()) ReleaseRef();
  }
  friend void ReleaseValues(Value*, size_t) noexcept;
  friend void ReleaseHeldValues(Value*, size_t) noexcept;
  // One test of the tag against the kinds that refer to a block, whose pointer only
  // objects and arrays leave null.
  bool HoldsRef() const noexcept {
    constexpr unsigned kHolding = 1u << static_cast<int>(Tag::LongText) |
                                  1u << static_cast<int>(Tag::Utf8Text) |
                                  1u << static_cast<int>(Tag::Object) | 1u << static_cast<int>(Tag::Array);
    return (kHolding >> static_cast<int>(m.w.tag) & 1) && m.w.u.text;
  }
  void AddRefHeld() const noexcept;
  void ReleaseRef() noexcept;

  // Mutable for AsText, which puts the UTF-16 form of a Utf8Text in its place.
  mutable Storage m;
};

static_assert(sizeof(Value) == 16);

/// For the containers' destructors: releases the count values from first on and
/// leaves them empty. Containers up to 16 deep are released by recursion; the last
/// references held deeper go to a loop in the destructor at that depth, so that
/// freeing a chain nested a million deep does not exhaust the stack.
inline void ReleaseValues(Value* first, size_t count) noexcept {
  // Most small containers hold only numbers and short texts: nothing to call for.
  for (size_t i = 0; i < count; ++i)
    if (first[i].HoldsRef()) return ReleaseHeldValues(first + i, count - i);
}

/// The empty value, for returning by reference.
const Value& EmptyValue() noexcept;

/// The value's default text form: a text as it is; the empty value as the empty text;
/// integers as plain digits; doubles and singles as JavaScript writes numbers (shortest
/// round trip, "." as the decimal point); truth values "true"/"false"; dates as
/// "YYYY-MM-DD HH:MM:SS". Null raises error 94 (invalid use of Null), objects and
/// arrays error 13.
std::u16string TextForm(const Value& v);

/// The value as a number: numbers as they are, the empty value 0, truth values -1 and
/// 0. Null raises error 94, other kinds error 13. So "compares equal to 0 / false"
/// is ToNumber(v) == 0.
double ToNumber(const Value& v);

}  // namespace vessa
