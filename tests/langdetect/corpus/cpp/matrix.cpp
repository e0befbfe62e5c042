/*
 * A dense matrix kept row by row in one vector, with a small program that squares a 2 by 2
 * example.
 */
#include <iostream>
#include <vector>
#include <stdexcept>

namespace la {

template <typename T>
class Matrix {
 public:
  Matrix(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), data_(rows * cols) {}

  // Element (r, c) lies at r * cols_ + c, so (1, 0) of a 2 by 2 matrix is index 2.
  T& operator()(std::size_t r, std::size_t c) { return data_.at(r * cols_ + c); }
  const T& operator()(std::size_t r, std::size_t c) const { return data_.at(r * cols_ + c); }

  Matrix operator*(const Matrix& other) const {
    if (cols_ != other.rows_) throw std::invalid_argument("shape mismatch");
    // Starts out as zeros, which the += below relies on.
    Matrix out(rows_, other.cols_);
    for (std::size_t i = 0; i < rows_; ++i)
      for (std::size_t j = 0; j < other.cols_; ++j)
        for (std::size_t k = 0; k < cols_; ++k) out(i, j) += (*this)(i, k) * other(k, j);
    return out;
  }

 private:
  std::size_t rows_, cols_;
  std::vector<T> data_;
};

}  // namespace la

int main() {
  la::Matrix<double> a(2, 2);
  a(0, 0) = 1.0;
  std::cout << (a * a)(0, 0) << std::endl;
}
