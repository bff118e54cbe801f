#pragma once
// Intrusive doubly linked chains: bars hang in their part's chain and
// measures in their track's chain through a link embedded in the object.
// The chain head does not own the objects; whoever removes one decides
// whether it is deleted.
#include <cstdint>

class ILinkedItem {
 public:
  ILinkedItem() = default;
  ILinkedItem(const ILinkedItem&) = delete;
  ILinkedItem& operator=(const ILinkedItem&) = delete;
  virtual ~ILinkedItem() = default;

 private:
  template <class T>
  friend class TLinkedItemList;
  ILinkedItem* m_pNextLink = nullptr;
  ILinkedItem* m_pPrevLink = nullptr;
};

// T derives from ILinkedItem; links convert back to objects (a null link to
// a null object).
template <class T>
class TLinkedItemList {
 public:
  TLinkedItemList() = default;
  TLinkedItemList(const TLinkedItemList&) = delete;
  TLinkedItemList& operator=(const TLinkedItemList&) = delete;

  T* GetFirst() const { return ToObject(m_pFirst); }
  T* GetLast() const { return ToObject(m_pLast); }
  int32_t GetCount() const { return m_count; }
  static T* GetNext(const T* object) {
    return object ? ToObject(Link(object)->m_pNextLink) : nullptr;
  }
  static T* GetPrevious(const T* object) {
    return object ? ToObject(Link(object)->m_pPrevLink) : nullptr;
  }

  // Links the object before `before`, or at the end when `before` is null.
  T* InsertBefore(T* before, T* object) {
    ILinkedItem* link = object;
    ILinkedItem* next = before;
    ILinkedItem* prev = next ? next->m_pPrevLink : m_pLast;
    link->m_pNextLink = next;
    link->m_pPrevLink = prev;
    (prev ? prev->m_pNextLink : m_pFirst) = link;
    (next ? next->m_pPrevLink : m_pLast) = link;
    ++m_count;
    return object;
  }
  // Before the object at the index when 0 <= index < count, else appended.
  T* InsertAt(int32_t index, T* object) { return InsertBefore(GetAt(index), object); }

  // Unlinks the object (deleting it when asked) and answers the object that
  // followed it.
  T* Remove(T* object, bool deleteIt) {
    ILinkedItem* link = object;
    ILinkedItem* next = link->m_pNextLink;
    ILinkedItem* prev = link->m_pPrevLink;
    (prev ? prev->m_pNextLink : m_pFirst) = next;
    (next ? next->m_pPrevLink : m_pLast) = prev;
    link->m_pNextLink = link->m_pPrevLink = nullptr;
    --m_count;
    if (deleteIt) delete object;
    return ToObject(next);
  }
  void RemoveAll(bool deleteIt) {
    for (ILinkedItem* link = m_pFirst; link;) {
      ILinkedItem* next = link->m_pNextLink;
      link->m_pNextLink = link->m_pPrevLink = nullptr;
      if (deleteIt) delete ToObject(link);
      link = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_count = 0;
  }

  // Null when index < 0 or index >= count.
  T* GetAt(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    ILinkedItem* link = m_pFirst;
    while (index-- > 0) link = link->m_pNextLink;
    return ToObject(link);
  }
  // Position of the object in the chain; -1 when it is not in it.
  int32_t IndexOf(const T* object) const {
    int32_t index = 0;
    for (const ILinkedItem* link = m_pFirst; link; link = link->m_pNextLink, ++index)
      if (link == Link(object)) return index;
    return -1;
  }

 private:
  static T* ToObject(ILinkedItem* link) { return static_cast<T*>(link); }
  static const ILinkedItem* Link(const T* object) { return object; }
  static ILinkedItem* Link(T* object) { return object; }

  ILinkedItem* m_pFirst = nullptr;
  ILinkedItem* m_pLast = nullptr;
  int32_t m_count = 0;
};
