package example

import scala.io.Source

object WordCount {
  case class Entry(word: String, count: Int)

  def count(lines: Iterator[String]): Seq[Entry] =
    lines
      .flatMap(_.split("\\s+"))
      .filter(_.nonEmpty)
      .toSeq
      .groupBy(identity)
      .map { case (w, ws) => Entry(w, ws.size) }
      .toSeq
      .sortBy(-_.count)

  def main(args: Array[String]): Unit = {
    val source = Source.fromFile(args.head)
    try count(source.getLines()).take(10).foreach(println)
    finally source.close()
  }
}
