// Every instance of the collection and map templates that the system uses,
// compiled once here: a template that does not build for one of its element
// types fails the library build, not a later user.
#include "neb-arraylistbase.h"
#include "neb-basictype.h"
#include "neb-collection.h"
#include "neb-cstring.h"
#include "neb-file.h"
#include "neb-hashset.h"
#include "neb-listbase.h"
#include "neb-lockedcollectioniterator.h"
#include "neb-mapiterator.h"
#include "neb-onlypointer.h"
#include "neb-serializable.h"
#include "neb-set.h"
#include "neb-sortablecollection.h"
#include "neb-vectorbase.h"
#include "neb-wstring.h"

// The pool, the interface and the unlocked handle of one element type.
#define NEB_COLLECTION_OF(T)                                                                       \
    template class NEB_Element<T>;                                                                 \
    template class NEB_ElementArray<NEB_Element<T>>;                                               \
    template class NEB_Allocator<NEB_Element<T>>;                                                  \
    template class NEB_Collection<T>;                                                              \
    template class NEB_CollectionIterator<T>;                                                      \
    template class NEB_UnsafeCollectionIterator<T>;                                                \
    template class NEB_OnlyPointer<NEB_CollectionIterator<T>>

// A linked list of T with its iterator (a member, instantiated with it),
// walked under a lock.
#define NEB_LIST_OF(T)                                                                             \
    NEB_COLLECTION_OF(T);                                                                          \
    template class NEB_ListBase<T, NEB_ValEquality<T>>;                                            \
    template class NEB_LockedCollectionIterator<T>;                                                \
    template class NEB_CollectionIteratorGuard<T>;                                                 \
    template class NEB_OnlyPointer<NEB_CollectionIteratorGuard<T>>

// A vector of T with its iterator.
#define NEB_VECTOR_OF(T)                                                                           \
    NEB_COLLECTION_OF(T);                                                                          \
    template class NEB_VectorBase<T, NEB_ValEquality<T>>;                                          \
    template class NEB_Vector<T>

// A map with its entries, buckets, bucket vector and iterators (the entry
// and the iterator body are members of the map); Name names its entry type.
#define NEB_MAP_OF(Name, K, V, H)                                                                  \
    typedef NEB_HashSet<K, V, H>::tagTypePair Name;                                                \
    template class NEB_Map<K, V, H>;                                                               \
    template class NEB_HashSet<K, V, H>;                                                           \
    NEB_LIST_OF(Name);                                                                             \
    template class NEB_Set<Name>;                                                                  \
    NEB_VECTOR_OF(NEB_Set<Name>);                                                                  \
    template class NEB_MapIterator<K, V, H>;                                                       \
    template class NEB_UnsafeMapIterator<K, V, H>;                                                 \
    template class NEB_MapIteratorGuard<K, V, H>;                                                  \
    template class NEB_OnlyPointer<NEB_MapIterator<K, V, H>>

// Lists of strings: the system services' path lists, array lists (rows of a
// parsed text) and the sortable collection of directory-tree removal.
NEB_LIST_OF(NEB_CString);
template class NEB_List<NEB_CString>;
template class NEB_ArrayListBase<NEB_CString, NEB_ValEquality<NEB_CString>>;
template class NEB_ArrayList<NEB_CString>;
template class NEB_SortableCollection<NEB_CString, NEB_List<NEB_CString>,
                                      NEB_ValCompare<NEB_CString>>;
template class NEB_OnlyPointer<NEB_LockedCollectionIterator<NEB_CString>>;
template class NEB_BasicType<NEB_Element<NEB_CString>*>;
NEB_VECTOR_OF(NEB_BasicType<NEB_Element<NEB_CString>*>);

// A table of rows.
NEB_COLLECTION_OF(NEB_ArrayList<NEB_CString>);
template class NEB_ListBase<NEB_ArrayList<NEB_CString>,
                            NEB_ValEquality<NEB_ArrayList<NEB_CString>>>;
template class NEB_List<NEB_ArrayList<NEB_CString>>;

// The maps: class registry, path -> mode, path -> expansion status, class
// versions, thread-local key registry; and text -> text for map texts.
template class NEB_BasicType<NEB_Serializable*>;
template class NEB_BasicType<unsigned int>;
NEB_MAP_OF(RegistryEntry, NEB_WString, NEB_BasicType<NEB_Serializable*>, NEB_ValHash<NEB_WString>);
NEB_MAP_OF(ModeEntry, NEB_CString, unsigned int, NEB_ValHash<NEB_CString>);
NEB_MAP_OF(StatusEntry, NEB_CString, NEB_File::Status, NEB_ValHash<NEB_CString>);
NEB_MAP_OF(VersionEntry, NEB_WString, unsigned int, NEB_ValHash<NEB_WString>);
NEB_MAP_OF(KeyEntry, unsigned int, void*, NEB_BasicType<unsigned int>);
NEB_MAP_OF(TextEntry, NEB_CString, NEB_CString, NEB_ValHash<NEB_CString>);
template class NEB_OnlyPointer<NEB_Map<unsigned int, void*, NEB_BasicType<unsigned int>>>;
