(ns inventory.core
  (:require [clojure.string :as str]
            [clojure.set :as set]))

(defn parse-line [line]
  (let [[sku qty] (str/split line #",")]
    {:sku sku :qty (Integer/parseInt qty)}))

(defn total-stock [items]
  (reduce + (map :qty items)))

(defn low-stock [items threshold]
  (->> items
       (filter #(< (:qty %) threshold))
       (map :sku)
       (into #{})))

(defn -main [& args]
  (let [items (map parse-line (line-seq (java.io.BufferedReader. *in*)))]
    (println "Total:" (total-stock items))))
