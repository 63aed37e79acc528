/*
 * Rearranges each run of alphabet letters in a sequence and leaves the other bytes in place.
 * shuffleSequence cuts out the runs; single letters go straight to permute, while longer words go
 * to shuffleKlets, which treats the run as a walk over a graph of overlapping words, draws a tree
 * of last exits, permutes the other edges and walks again. The draws share one stream, so their
 * order is part of the result.
 */
#include "significance/shuffle.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/alphabet.h"

namespace kelvor {

namespace {

// Fisher-Yates on values[0 .. count - 1]: count - 1 draws, i from count - 1 down to 1.
template <typename T>
void permute(T* values, int count, RandomStream& stream) {
  for (int i = count - 1; i >= 1; --i) std::swap(values[i], values[uniformIndex(stream, i + 1)]);
}

// The out-edges of every vertex, by start position: those of v are
// edgeList[first[v] .. first[v] + outDegree[v] - 1].
struct OutEdges {
  std::vector<int> first, outDegree, edgeList;
};

OutEdges listOutEdges(const std::vector<int>& vertexAt, int vertices) {
  const int edges = static_cast<int>(vertexAt.size()) - 1;
  OutEdges out{std::vector<int>(vertices, 0), std::vector<int>(vertices, 0), std::vector<int>(edges)};
  for (int i = 0; i < edges; ++i) ++out.outDegree[vertexAt[i]];
  for (int v = 1; v < vertices; ++v) out.first[v] = out.first[v - 1] + out.outDegree[v - 1];
  std::vector<int> filled(vertices, 0);
  for (int i = 0; i < edges; ++i) out.edgeList[out.first[vertexAt[i]] + filled[vertexAt[i]]++] = i;
  return out;
}

// The last exit edge (a start position) of every vertex but t, which gets -1: a uniform
// spanning arborescence towards t by Wilson's loop-erased random walks.
std::vector<int> lastExitEdges(const std::vector<int>& vertexAt, const OutEdges& out, int t,
                               RandomStream& stream) {
  const int vertices = static_cast<int>(out.first.size());
  std::vector<int> choice(vertices, -1);
  std::vector<char> inTree(vertices, 0);
  inTree[t] = 1;
  for (int v = 0; v < vertices; ++v) {
    // Every vertex but t has an out-edge, so the walk can always go on. Revisiting u overwrites
    // its choice, which cuts out the loop just walked; the second loop then marks only the path
    // that survives.
    for (int u = v; !inTree[u]; u = vertexAt[choice[u] + 1])
      choice[u] = out.edgeList[out.first[u] + uniformIndex(stream, out.outDegree[u])];
    for (int u = v; !inTree[u]; u = vertexAt[choice[u] + 1]) inTree[u] = 1;
  }
  return choice;
}

// Shuffles run[0 .. m - 1] keeping its k-let counts and its first k - 1 letters (k >= 2, m >= k).
void shuffleKlets(char* run, int m, int k, RandomStream& stream) {
  // For ACAG and k = 2, vertexAt is 0, 1, 0, 2 and t is 2: A owns edges 0 and 2, C owns edge 1.
  const int edges = m - k + 1;
  std::vector<int> vertexAt(edges + 1);
  std::unordered_map<std::string_view, int> number;
  for (int i = 0; i <= edges; ++i)
    vertexAt[i] = number.try_emplace(std::string_view(run + i, k - 1), static_cast<int>(number.size()))
                      .first->second;
  const int vertices = static_cast<int>(number.size());
  const int t = vertexAt[edges];
  OutEdges out = listOutEdges(vertexAt, vertices);
  const std::vector<int> lastExit = lastExitEdges(vertexAt, out, t, stream);
  for (int v = 0; v < vertices; ++v) {
    int* list = out.edgeList.data() + out.first[v];
    const int count = out.outDegree[v];
    if (v == t) {
      // When the closing word occurs only once, t has no out-edges and this draws nothing.
      permute(list, count, stream);
    } else {
      int* lastEdge = std::find(list, list + count, lastExit[v]);
      // Moves the last exit to the end and keeps the others in list order, so permuting count - 1
      // entries leaves it there. Were it used earlier, the walk could get stuck with edges left
      // over.
      std::rotate(lastEdge, lastEdge + 1, list + count);
      permute(list, count - 1, stream);
    }
  }
  // The new run is built aside because the walk still reads letters from run at their old
  // positions.
  std::string walk(run, run + k - 1);
  std::vector<int> used(vertices, 0);
  for (int u = vertexAt[0], step = 0; step < edges; ++step) {
    const int e = out.edgeList[out.first[u] + used[u]++];
    walk += run[e + k - 1];
    u = vertexAt[e + 1];
  }
  std::copy(walk.begin(), walk.end(), run);
}

}  // namespace

int uniformIndex(RandomStream& stream, int n) {
  if (n == 1) return 0;
  const unsigned int range = 2147483648u;
  // For n = 3 the remainder is 2, so only the two highest values are drawn again.
  const unsigned int limit = range - range % static_cast<unsigned int>(n);
  for (;;) {
    const unsigned int r = static_cast<unsigned int>(nextRandom(stream));
    if (r < limit) return static_cast<int>(r % static_cast<unsigned int>(n));
  }
}

std::string shuffleSequence(const std::string& sequence, int SequenceType, int k, RandomStream& stream) {
  std::string shuffled = sequence;
  const int length = static_cast<int>(shuffled.size());
  const int outside = alphabetSize(SequenceType);
  for (int s = 0; s < length;) {
    if (letterCode(shuffled[s], SequenceType) == outside) {
      ++s;
      continue;
    }
    int end = s;
    while (end < length && letterCode(shuffled[end], SequenceType) != outside) ++end;
    const int m = end - s;
    if (k == 1)
      permute(shuffled.data() + s, m, stream);
    else if (m >= k)
      shuffleKlets(shuffled.data() + s, m, k, stream);
    s = end;
  }
  return shuffled;
}

}  // namespace kelvor
