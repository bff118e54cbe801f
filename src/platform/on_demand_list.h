#pragma once
// A list that most of the objects holding it leave empty (the spans that
// cover a stem, an event's verses): one pointer until the
// first entry, where a vector would take three words in every object. A
// large score holds such objects by the hundred thousand, and every pass
// over them reads memory in proportion to their size.
#include <algorithm>
#include <memory>
#include <vector>

namespace nv {

template <class T>
class TOnDemandList {
 public:
  const std::vector<T>& Get() const { return m_list ? *m_list : Empty(); }
  auto begin() const { return Get().begin(); }
  auto end() const { return Get().end(); }
  bool empty() const { return !m_list || m_list->empty(); }
  size_t size() const { return m_list ? m_list->size() : 0; }
  const T& operator[](size_t i) const { return (*m_list)[i]; }
  // The list to change, made if there was none.
  std::vector<T>& Edit() {
    if (!m_list) m_list = std::make_unique<std::vector<T>>();
    return *m_list;
  }
  // An empty list takes no memory.
  void Assign(std::vector<T> values) {
    if (values.empty())
      clear();
    else
      Edit() = std::move(values);
  }
  bool Contains(const T& value) const {
    return m_list && std::find(m_list->begin(), m_list->end(), value) != m_list->end();
  }
  // Appends the value unless the list holds it already; true when it was
  // added.
  bool AddOnce(const T& value) {
    if (Contains(value)) return false;
    Edit().push_back(value);
    return true;
  }
  // Removes every entry equal to the value; true when there was one.
  bool Remove(const T& value) { return m_list && std::erase(*m_list, value) > 0; }
  void clear() { m_list.reset(); }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> empty;
    return empty;
  }

  std::unique_ptr<std::vector<T>> m_list;
};

}  // namespace nv
