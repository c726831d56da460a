// Properties, sets and event closures of the forms layer.
//
// A property is a small member object bound to its owner's getter and setter,
// so that forms read like the program they stand for:
//
//   Label1->Caption = "再生";            // calls SetCaption
//   int w = Panel1->Width;                // calls GetWidth
//   Edit1->Text().Trim();                 // call syntax gives the value itself
//   Image1->Left += 4;
//
// Where a plain value is needed (templates such as std::max, auto, member
// access on the value), use call syntax: `Panel1->Width()`. The getters and
// setters are public too (GetWidth(), SetWidth(w)), so the style of the
// runtime's classes, Count() and SetCapacity(n), works as well.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <type_traits>
#include <utility>

namespace vcl_detail {

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };

// Read-write property. G: T (O::*)() const; S: void (O::*)(T) or (const T&).
template <class O, class T, auto G, auto S>
class Property {
 public:
  explicit Property(O* owner) : o_(owner) {}
  Property(const Property&) = delete;

  T operator()() const { return (o_->*G)(); }
  operator T() const { return (o_->*G)(); }

  Property& operator=(const T& v) {
    (o_->*S)(v);
    return *this;
  }
  // Assigning one property to another copies the value.
  Property& operator=(const Property& p) {
    (o_->*S)(p());
    return *this;
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && std::is_constructible_v<T, U>)
  Property& operator=(U&& v) {
    (o_->*S)(T(std::forward<U>(v)));
    return *this;
  }

  template <class U>
  Property& operator+=(const U& v) {
    return *this = T((*this)() + v);
  }
  template <class U>
  Property& operator-=(const U& v) {
    return *this = T((*this)() - v);
  }
  Property& operator++() { return *this += 1; }
  Property& operator--() { return *this -= 1; }

  friend std::ostream& operator<<(std::ostream& os, const Property& p)
    requires Streamable<T>
  {
    return os << p();
  }

 private:
  O* o_;
};

// Read-only property.
template <class O, class T, auto G>
class ReadProperty {
 public:
  explicit ReadProperty(O* owner) : o_(owner) {}
  ReadProperty(const ReadProperty&) = delete;
  ReadProperty& operator=(const ReadProperty&) = delete;

  T operator()() const { return (o_->*G)(); }
  operator T() const { return (o_->*G)(); }

  friend std::ostream& operator<<(std::ostream& os, const ReadProperty& p)
    requires Streamable<T>
  {
    return os << p();
  }

 private:
  O* o_;
};

// A property that holds an object (Font, Canvas, Items, Lines...): `->` reaches
// the object; assigning copies another object into it (the setter's Assign).
template <class O, class T, auto G, auto S>
class ObjectProperty {
 public:
  explicit ObjectProperty(O* owner) : o_(owner) {}
  ObjectProperty(const ObjectProperty&) = delete;

  T* operator->() const { return (o_->*G)(); }
  T* operator()() const { return (o_->*G)(); }
  operator T*() const { return (o_->*G)(); }
  ObjectProperty& operator=(T* v) {
    (o_->*S)(v);
    return *this;
  }
  ObjectProperty& operator=(const ObjectProperty& p) {
    (o_->*S)(p());
    return *this;
  }

 private:
  O* o_;
};

// An object property without a setter.
template <class O, class T, auto G>
class ReadObjectProperty {
 public:
  explicit ReadObjectProperty(O* owner) : o_(owner) {}
  ReadObjectProperty(const ReadObjectProperty&) = delete;
  ReadObjectProperty& operator=(const ReadObjectProperty&) = delete;

  T* operator->() const { return (o_->*G)(); }
  T* operator()() const { return (o_->*G)(); }
  operator T*() const { return (o_->*G)(); }

 private:
  O* o_;
};

// Indexed property: `Items[i]` reads through G(int), writes through S(int, T).
template <class O, class T, auto G, auto S>
class IndexedProperty {
 public:
  class Ref {
   public:
    Ref(O* o, int i) : o_(o), i_(i) {}
    operator T() const { return (o_->*G)(i_); }
    T operator()() const { return (o_->*G)(i_); }
    Ref& operator=(const T& v) {
      (o_->*S)(i_, v);
      return *this;
    }
    Ref& operator=(const Ref& r) {
      (o_->*S)(i_, r());
      return *this;
    }
    friend std::ostream& operator<<(std::ostream& os, const Ref& r)
      requires Streamable<T>
    {
      return os << r();
    }

   private:
    O* o_;
    int i_;
  };

  explicit IndexedProperty(O* owner) : o_(owner) {}
  IndexedProperty(const IndexedProperty&) = delete;
  IndexedProperty& operator=(const IndexedProperty&) = delete;
  Ref operator[](int i) const { return Ref(o_, i); }

 private:
  O* o_;
};

// Read-only indexed property; `Items[i]` is the value itself.
template <class O, class T, auto G>
class ReadIndexedProperty {
 public:
  explicit ReadIndexedProperty(O* owner) : o_(owner) {}
  ReadIndexedProperty(const ReadIndexedProperty&) = delete;
  ReadIndexedProperty& operator=(const ReadIndexedProperty&) = delete;
  T operator[](int i) const { return (o_->*G)(i); }

 private:
  O* o_;
};

}  // namespace vcl_detail

// Declares a property member bound to Get<Name> / Set<Name> of the class named
// by the enclosing `using Self = ...;`.
#define VCL_PROPERTY(T, Name) \
  ::vcl_detail::Property<Self, T, &Self::Get##Name, &Self::Set##Name> Name { this }
#define VCL_READ_PROPERTY(T, Name) \
  ::vcl_detail::ReadProperty<Self, T, &Self::Get##Name> Name { this }
#define VCL_OBJECT_PROPERTY(T, Name) \
  ::vcl_detail::ObjectProperty<Self, T, &Self::Get##Name, &Self::Set##Name> Name { this }
#define VCL_READ_OBJECT_PROPERTY(T, Name) \
  ::vcl_detail::ReadObjectProperty<Self, T, &Self::Get##Name> Name { this }
#define VCL_INDEXED_PROPERTY(T, Name) \
  ::vcl_detail::IndexedProperty<Self, T, &Self::Get##Name, &Self::Set##Name> Name { this }
#define VCL_READ_INDEXED_PROPERTY(T, Name) \
  ::vcl_detail::ReadIndexedProperty<Self, T, &Self::Get##Name> Name { this }

// Binds a member function as an event handler; events are std::function members:
//   Button1->OnClick = Method(this, &TMainForm::Button1Click);
//   Timer1->OnTimer = [this](TObject*) { ... };
template <class C, class M, class R, class... A>
auto Method(C* object, R (M::*method)(A...)) {
  return [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); };
}
